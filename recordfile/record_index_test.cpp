/*
 * Builds small record files, spoils or cuts them at chosen bytes, indexes them and compares
 * entries, flags and reports with what the layout predicts. The usual path is a generated file put
 * into a MemoryBytes, a RecordIndex over it, build(), then type(), flags() and read(), while a
 * Collect gathers the reports. Generated binary files hold three records ahead of the given ones
 * and an end record after them, so the first given record is number 3. Tests that spoil bytes
 * count on a 10-byte header: counter at 0, CRC at 4, length at 6, type at 8. Source and Collect
 * are declared before the index because both must outlive it.
 */
#include "recordfile/record_index.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cardformat/record_format.h"
#include "recordfile/byte_source_fake.h"
#include "recordfile/file_kind.h"
#include "recordfile/mapped_file.h"
#include "recordfile/record_file_format.h"
#include "recordfile/record_file_testing.h"
#include "tests/support/temp_dir.h"

namespace recordfile {
namespace {

struct Report {
  uint64_t record;
  uint64_t offset;
  std::string reason;
};

// Keeps reports in the order they arrive, so that a test can count them and see which record each
// one names.
class Collect : public CorruptionReporter {
 public:
  void corruption(uint64_t record, uint64_t offset, uint64_t, std::string_view reason) override {
    // The reason arrives as a view; the string made here owns its text, so it can still be
    // compared after the call has ended.
    reports.push_back({record, offset, std::string(reason)});
  }
  std::vector<Report> reports;
};

TEST(FileKind, RecognisesTheThreeFormats) {
  struct Case {
    std::string bytes;
    FileKind kind;
  };
  // Near misses stand beside the lines they resemble: nine counter digits still make a listing,
  // seven do not, and neither does a keyword that runs on as DATAx.
  const Case cases[] = {
      {binary_file({}), FileKind::binary},
      {std::string(kSignature, kSignature + 10), FileKind::binary},
      {"#00000000 CTRL (init)\n", FileKind::ascii},
      {"#00000007 DATA abc\n#00000008 ????\n", FileKind::ascii},
      {"#123456789 ????", FileKind::ascii},  // one line without its LF
      {"#0000000 DATA short counter\n", FileKind::raw},
      {"#00000000 DATAx\n", FileKind::raw},
      {"", FileKind::raw},
      {std::string(9, '\0'), FileKind::raw},  // the signature cut short
      {"12.5,13.1\r\n", FileKind::raw},
  };
  for (const Case& c : cases) {
    MemoryBytes bytes(c.bytes);
    EXPECT_EQ(detect_file_kind(bytes), c.kind) << c.bytes;
  }
}

TEST(RecordIndex, IndexesABinaryFileAndReadsItsRecords) {
  const std::string file = binary_file({{kRecordCtrl, ctrl_start(0x23)}, {kRecordData, "abc"}, {7, "x"}});
  MemoryBytes bytes(file);
  Collect collect;
  RecordIndex index(bytes, FileKind::binary, &collect);
  EXPECT_TRUE(index.build());
  ASSERT_EQ(index.count(), 7u);
  const uint16_t types[] = {0, 1, 2, 4, 3, 7, 0xFF};
  for (uint64_t i = 0; i < 7; ++i) EXPECT_EQ(index.type(i), types[i]);
  // The whole flags value is compared: an unknown type alone is no damage, so a CRC mismatch or a
  // counter gap showing up here would fail.
  EXPECT_EQ(index.flags(5), kFlagUnknownType);
  ASSERT_EQ(collect.reports.size(), 1u);
  EXPECT_EQ(collect.reports[0].reason, "unknown record type 7");

  Record r;
  ASSERT_TRUE(index.read(4, &r));
  EXPECT_EQ(r.info.counter, 4u);
  EXPECT_EQ(r.info.length, 3u);
  EXPECT_EQ(std::string(r.data.begin(), r.data.end()), "abc");
  EXPECT_TRUE(r.info.crc_ok());
  EXPECT_EQ(r.info.offset, index.offset(4));
  EXPECT_EQ(index.tail_bytes(), 0u);
  EXPECT_FALSE(index.cut());
}

TEST(RecordIndex, MarksDamagedRecordsAndGoesOn) {
  std::string file = binary_file({{kRecordData, "one"}, {kRecordData, "two"}});
  // A wrong CRC in record 3; the file goes on after it.
  std::string bad = binary_record(3, kRecordData, "one", false);
  // The good record is looked up whole, header and counter 3 included. Its replacement has the
  // same size, so the offsets of the later records stay as they were.
  file.replace(file.find(binary_record(3, kRecordData, "one")), bad.size(), bad);
  MemoryBytes bytes(file);
  Collect collect;
  RecordIndex index(bytes, FileKind::binary, &collect);
  index.build();
  ASSERT_EQ(index.count(), 6u);
  EXPECT_EQ(index.flags(3), kFlagCrcMismatch);
  // Record 4 carries counter 4; the damaged record before it must not make that look like a gap.
  EXPECT_EQ(index.flags(4), 0);
  ASSERT_EQ(collect.reports.size(), 1u);
  EXPECT_EQ(collect.reports[0].record, 3u);
  // rfind with position 0 can match only at the start, which makes this a test for a prefix.
  EXPECT_EQ(collect.reports[0].reason.rfind("CRC mismatch", 0), 0u);
}

TEST(RecordIndex, TheEndsOfACutFile) {
  const std::string whole = binary_file({{kRecordData, std::string(300, 'x')}});
  // Steps back from the first data byte over the 10-byte header to where the record begins.
  const size_t data_record = whole.find(std::string(300, 'x')) - 10;
  struct Case {
    size_t size;
    uint64_t records;
    uint8_t last_flags;
    uint64_t tail;
  };
  // A whole header is enough for an entry: with 10 bytes of it the record is indexed without data,
  // with 9 it becomes the tail and record 2 is the last one.
  const Case cases[] = {
      {data_record + 10 + 299, 4, kFlagPastEnd, 0},  // one data byte missing
      {data_record + 10, 4, kFlagPastEnd, 0},        // the header alone
      {data_record + 9, 3, 0, 9},                    // the header cut short
      {data_record, 3, 0, 0},                        // cut between records
  };
  for (const Case& c : cases) {
    MemoryBytes bytes(whole.substr(0, c.size));
    Collect collect;
    RecordIndex index(bytes, FileKind::binary, &collect);
    index.build();
    ASSERT_EQ(index.count(), c.records) << c.size;
    EXPECT_EQ(index.flags(c.records - 1), c.last_flags) << c.size;
    EXPECT_EQ(index.tail_bytes(), c.tail) << c.size;
    Record r;
    ASSERT_TRUE(index.read(c.records - 1, &r));
    if (c.last_flags == kFlagPastEnd) {
      EXPECT_EQ(r.info.length, 300u);
      // 299 in the first case and 0 in the second, while length keeps the 300 the header claims.
      EXPECT_EQ(r.info.available, c.size - data_record - 10);
      EXPECT_EQ(r.data.size(), r.info.available);
      EXPECT_FALSE(r.info.crc_ok());
    }
    // A tail is reported too, although it forms no record; only the cut between two records leaves
    // nothing to report.
    EXPECT_EQ(collect.reports.size(), c.last_flags != 0 || c.tail != 0 ? 1u : 0u) << c.size;
  }
}

TEST(RecordIndex, ALengthPastTheEndIsACutOnlyWhereTheFileEnds) {
  // A length of 65535 where a few bytes follow: the record is marked, and
  // nothing is read beyond the file.
  std::string file = binary_file({{kRecordData, "abc"}});
  file.resize(file.size() - 10);  // no end record after it
  // The length field lies 4 and 3 bytes before the data, low byte first; both bytes set give 65535
  // where 3 bytes follow.
  file[file.find("abc") - 4] = char(0xFF);
  file[file.find("abc") - 3] = char(0xFF);
  MemoryBytes bytes(file);
  RecordIndex index(bytes, FileKind::binary);
  index.build();
  ASSERT_EQ(index.count(), 4u);
  EXPECT_EQ(index.flags(3) & kFlagPastEnd, kFlagPastEnd);

  // With the end record behind it, the length is damage, not the end.
  std::string whole = binary_file({{kRecordData, "abc"}});
  // Only the high byte changes, so the length reads 0xFF03, or 65283, with 13 bytes left: 3 of
  // data and the 10 of the end record.
  whole[whole.find("abc") - 3] = char(0xFF);
  MemoryBytes damaged(whole);
  RecordIndex again(damaged, FileKind::binary);
  again.build();
  ASSERT_EQ(again.count(), 5u);
  EXPECT_EQ(again.flags(3), kFlagCrcMismatch);
  EXPECT_EQ(again.type(4), kFileRecordEnd);
  EXPECT_EQ(again.flags(4), 0);
}

// Where each record of a binary file begins.
std::vector<size_t> record_starts(const std::string& file) {
  std::vector<size_t> at;
  // Follows the length fields unchecked, so it suits only an undamaged file. The casts keep bytes
  // from 0x80 up positive where char is signed.
  for (size_t p = 0; p + 10 <= file.size(); p += 10 + uint8_t(file[p + 6]) + 256 * uint8_t(file[p + 7]))
    at.push_back(p);
  return at;
}

TEST(RecordIndex, FindsGoodRecordsAgainAfterDamage) {
  std::vector<TestRecord> records;
  for (int i = 0; i < 200; ++i) {
    records.push_back({kRecordData, "00:00:" + std::to_string(i) + ",21.03,101325.0,OK\r\n"});
    // Control records follow i = 0, 50, 100 and 150, which gives 3 + 200 + 4 + 1 = 208 records;
    // record 100 is the DATA for i = 95.
    if (i % 50 == 0) records.push_back({kRecordCtrl, ctrl_start(0x23)});
  }
  const std::string good = binary_file(records);
  const std::vector<size_t> at = record_starts(good);
  const size_t total = at.size();
  struct Case {
    const char* what;
    std::function<void(std::string*)> spoil;
    size_t damaged;        // damaged entries
    size_t records_least;  // entries at least
    size_t gaps;           // counter gaps
  };
  // Record 100 holds 28 data bytes, so flipping 0x04 in its length gives 24, four short of the
  // next header. One damaged entry in its place keeps the count at total only if indexing picks up
  // again at record 101.
  const Case cases[] = {
      {"a flipped bit in a length", [&](std::string* f) { (*f)[at[100] + 6] ^= 0x04; }, 1, total, 0},
      {"a flipped bit in the data", [&](std::string* f) { (*f)[at[100] + 12] ^= 0x04; }, 1, total, 0},
      {"a length of 0xFFFF", [&](std::string* f) { (*f)[at[100] + 6] = (*f)[at[100] + 7] = char(0xFF); }, 1, total, 0},
      {"a garbage type", [&](std::string* f) { (*f)[at[100] + 9] = 0x74; }, 1, total, 0},
      {"twenty bytes changed",
       [&](std::string* f) {
         // Touches records 10, 20 and so on to 200, in turn at header bytes 4 to 9 and the first
         // two data bytes, so CRC, length, type and data are each hit. Good records between them
         // keep the 20 places apart.
         for (int k = 0; k < 20; ++k) (*f)[at[10 + 10 * k] + 4 + (k % 8)] ^= char(0x5A);
       },
       20, total - 20, 0},
      // The CRC does not cover the counter: a changed one is a gap before
      // and after the record, no damage.
      {"a counter changed", [&](std::string* f) { (*f)[at[100]] ^= 0x10; }, 0, total, 2},
      {"three records gone", [&](std::string* f) { f->erase(at[60], at[63] - at[60]); }, 0, total - 3, 1},
      {"three records gone and the next damaged",
       [&](std::string* f) {
         (*f)[at[63] + 12] ^= 1;
         // The bit must be flipped before this: the offsets in `at` belong to the undamaged file,
         // and erasing moves record 63 forward. No gap is expected, as the counter jump falls at
         // the damaged entry.
         f->erase(at[60], at[63] - at[60]);
       },
       1, total - 3, 0},
      {"garbage inserted",
       [&](std::string* f) { f->insert(at[80], std::string("\x11\x22garbage of the line\x00\x03\x00", 23)); }, 1,
       total + 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string file = good;
    c.spoil(&file);
    MemoryBytes bytes(file);
    Collect collect;
    RecordIndex index(bytes, FileKind::binary, &collect);
    index.build();
    size_t damaged = 0, gaps = 0;
    for (uint64_t i = 0; i < index.count(); ++i) {
      damaged += (index.flags(i) & kFlagCrcMismatch) != 0;
      gaps += (index.flags(i) & kFlagCounterGap) != 0;
      EXPECT_EQ(index.flags(i) & kFlagPastEnd, 0);
    }
    EXPECT_EQ(damaged, c.damaged);
    EXPECT_EQ(gaps, c.gaps);
    EXPECT_GE(index.count(), c.records_least);
    // The inserted garbage may add one entry; a count beyond that would mean that a damaged place
    // was split up.
    EXPECT_LE(index.count(), total + 1);
    EXPECT_EQ(index.type(index.count() - 1), kFileRecordEnd);
    EXPECT_EQ(index.flags(index.count() - 1), 0);
    // The damaged regions and the good records tile the file.
    for (uint64_t i = 0; i + 1 < index.count(); ++i) {
      // A damaged entry's length field may itself be spoiled, so it cannot tell where the next
      // entry begins.
      if ((index.flags(i) & kFlagCrcMismatch) != 0) continue;
      RecordInfo info;
      ASSERT_TRUE(index.info(i, &info));
      EXPECT_EQ(index.offset(i + 1), info.offset + 10 + info.length) << i;
    }
    // Each damaged entry and each gap is reported exactly once.
    EXPECT_EQ(collect.reports.size(), c.damaged + c.gaps);
  }
}

TEST(RecordIndex, DamageUpToTheEndIsOneRegion) {
  std::string file = binary_file({{kRecordData, "abc"}, {kRecordData, "def"}});
  const std::vector<size_t> at = record_starts(file);
  // Begins at record 3's type field: its counter, CRC and length of 3 still stand, while its type,
  // its data and the records behind it are overwritten.
  for (size_t k = at[3] + 8; k < file.size(); ++k) file[k] = char(0x55);
  MemoryBytes bytes(file);
  Collect collect;
  RecordIndex index(bytes, FileKind::binary, &collect);
  index.build();
  ASSERT_EQ(index.count(), 4u);
  // Damage sets the CRC flag alone; kFlagUnknownType stays clear even though the type is given as
  // kTypeUnknown.
  EXPECT_EQ(index.flags(3), kFlagCrcMismatch);
  EXPECT_EQ(index.type(3), kTypeUnknown);  // the garbage's "type" is no type
  ASSERT_EQ(collect.reports.size(), 1u);
  // The region is counted from the header of record 3, not from the first spoiled byte 8 bytes
  // further on.
  EXPECT_EQ(collect.reports[0].reason, "damaged region of " + std::to_string(file.size() - at[3]) +
                                           " bytes: no good record up to the end of the file");
}

TEST(RecordIndex, AFileCutWhileItIsIndexed) {
  // At 20 bytes a record this is about 10 MB, so the cut at half the size lies beyond the 4 MiB or
  // so of a default step.
  const std::string file = binary_file(std::vector<TestRecord>(500000, {kRecordData, "0123456789"}));
  MemoryBytes bytes(file);
  bytes.cut_after(1, file.size() / 2);  // the first window is read whole, the next no more
  Collect collect;
  RecordIndex index(bytes, FileKind::binary, &collect);
  // A cut still ends the build as complete; cut() is what tells such an index from a whole one.
  EXPECT_TRUE(index.build());
  EXPECT_TRUE(index.cut());
  EXPECT_GT(index.count(), 0u);
  EXPECT_LT(index.count(), 500004u);
  ASSERT_FALSE(collect.reports.empty());
  EXPECT_EQ(collect.reports.back().reason, "the file was cut while it was read");
  // The index ends before the cut; what it holds is still readable.
  EXPECT_LT(index.offset(index.count() - 1), file.size() / 2);
  Record r;
  EXPECT_TRUE(index.read(index.count() - 1, &r));
}

TEST(RecordIndex, BuildsStepByStepWithProgressAndCancels) {
  // At 100 bytes a record the file has about 10 MB, more than two default steps of about 4 MiB
  // cover, so work remains when the second progress call stops the build.
  const std::string file = binary_file(std::vector<TestRecord>(100000, {kRecordData, std::string(90, 'd')}));
  MemoryBytes bytes(file);
  RecordIndex index(bytes, FileKind::binary);
  int calls = 0;
  EXPECT_FALSE(index.build([&](const IndexProgress& p) {
    EXPECT_LE(p.bytes_done, p.bytes_total);
    return ++calls < 2;
  }));
  EXPECT_FALSE(index.complete());
  const uint64_t part = index.count();
  EXPECT_GT(part, 0u);
  // The first records can be read while the rest is not indexed yet.
  Record r;
  ASSERT_TRUE(index.read(3, &r));
  EXPECT_EQ(r.data.size(), 90u);
  EXPECT_TRUE(index.build());
  // Going on after the stop must neither repeat nor skip records: 100000 given ones and the 4
  // around them.
  EXPECT_EQ(index.count(), 100004u);
}

TEST(RecordIndex, ReadsAnAsciiListing) {
  const std::string listing =
      "#00000000 CTRL (init)\n"
      "#00000001 CTRL (start V2.3)\n"
      "#00000002 DATA 12.5,1..\n"
      "#00000003 CTRL (error 9)\n"
      "#00000004 ????\n"
      "garbage\n"
      "#00000006 DATA last";
  MemoryBytes bytes(listing);
  Collect collect;
  RecordIndex index(bytes, FileKind::ascii, &collect);
  index.build();
  ASSERT_EQ(index.count(), 7u);
  const uint16_t types[] = {4, 4, 3, 4, kTypeUnknown, kTypeUnknown, 3};
  for (uint64_t i = 0; i < 7; ++i) EXPECT_EQ(index.type(i), types[i]) << i;
  EXPECT_EQ(index.flags(5), kFlagMalformed | kFlagUnknownType);
  EXPECT_EQ(collect.reports.size(), 1u);
  Record r;
  ASSERT_TRUE(index.read(1, &r));
  // The version goes into one byte, major digit in the high half and minor in the low: V2.3 gives
  // 0x23.
  EXPECT_EQ(r.data, (std::vector<uint8_t>{2, 0x23}));
  ASSERT_TRUE(index.read(3, &r));
  EXPECT_EQ(r.data, (std::vector<uint8_t>{3, 9}));
  ASSERT_TRUE(index.read(2, &r));
  // The dots stay dots, since a listing does not tell which byte one stood for.
  EXPECT_EQ(std::string(r.data.begin(), r.data.end()), "12.5,1..");
  EXPECT_EQ(r.info.counter, 2u);
  ASSERT_TRUE(index.read(6, &r));
  EXPECT_EQ(std::string(r.data.begin(), r.data.end()), "last");
}

TEST(RecordIndex, ARawFileIsPiecesOfData) {
  const std::string raw(kRawPieceSize * 2 + 5, 'r');
  MemoryBytes bytes(raw);
  RecordIndex index(bytes, FileKind::raw);
  index.build();
  // 131077 bytes make two pieces of 65536 and one of 5, which begins at 131072.
  ASSERT_EQ(index.count(), 3u);
  Record r;
  ASSERT_TRUE(index.read(2, &r));
  EXPECT_EQ(r.data.size(), 5u);
  EXPECT_EQ(r.info.offset, 2u * kRawPieceSize);
}

TEST(MappedFile, RefusesWhatIsNoRegularFileAndOpensAnEmptyOne) {
  TempDir dir;
  EXPECT_NE(MappedFile::open(dir.path()).error.find("is a folder"), std::string::npos);
  EXPECT_NE(MappedFile::open(dir.file("missing")).error.find("cannot open"), std::string::npos);
  const std::string fifo = dir.file("fifo");
  // Opening a FIFO for reading normally blocks until a writer comes, and none does here, so an
  // open that waited would hang the test.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_NE(MappedFile::open(fifo).error.find("not a regular file"), std::string::npos);  // and does not wait
  write_file(dir.file("empty"), "");
  MappedFile::Opened empty = MappedFile::open(dir.file("empty"));
  ASSERT_TRUE(empty.file);
  EXPECT_EQ(empty.file->size(), 0u);
  RecordIndex index(*empty.file, detect_file_kind(*empty.file));
  // build() is not called: over an empty source the index is complete as soon as it is
  // constructed.
  EXPECT_TRUE(index.complete());
  EXPECT_EQ(index.count(), 0u);
}

TEST(MappedFile, AFileCutUnderTheMappingReadsAsCutNotACrash) {
  TempDir dir;
  const std::string path = dir.file("records.dat");
  const std::string file = binary_file(std::vector<TestRecord>(50000, {kRecordData, std::string(200, 'z')}));
  write_file(path, file);
  MappedFile::Opened opened = MappedFile::open(path);
  ASSERT_TRUE(opened.file);
  RecordIndex index(*opened.file, FileKind::binary);
  ASSERT_TRUE(index.build());
  ASSERT_EQ(index.count(), 50004u);
  EXPECT_FALSE(opened.file->changed());
  // Shortens the mapped file in place, so the mapping stays but most of what it covers has no file
  // behind it.
  ASSERT_EQ(truncate(path.c_str(), 4096), 0);
  EXPECT_TRUE(opened.file->changed());
  // A record far beyond the cut: its pages are gone, a read meets SIGBUS.
  Record r;
  // At 210 bytes a record, record 40000 lies some 8.4 MB into the file, far past the 4096 bytes
  // kept. Its offset is still in memory; only the read from the file can fail.
  EXPECT_FALSE(index.read(40000, &r));
  EXPECT_NE(r.info.flags & kFlagCut, 0);
  // A large read is checked against the size first.
  std::vector<uint8_t> big(1 << 20);
  // Offset 8192 is already past the new end, so the whole range is gone and the status must be
  // cut.
  EXPECT_EQ(opened.file->read(8192, big.size(), big.data()), ReadStatus::cut);
  // What is still there reads as before.
  EXPECT_TRUE(index.read(1, &r));
  // A fresh index over the cut mapping ends at the cut.
  RecordIndex again(*opened.file, FileKind::binary);
  again.build();
  EXPECT_TRUE(again.cut());
}

}  // namespace
}  // namespace recordfile
