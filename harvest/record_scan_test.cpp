#include "harvest/record_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "cardaccess/card_access.h"

#include "harvest/focus_search.h"
#include "harvest/harvest_testing.h"
#include "harvest/record_buffer.h"

using namespace harvest_testing;

namespace {

using Bytes = std::vector<uint8_t>;
struct Rec {
  uint16_t type;
  Bytes data;
  bool operator==(const Rec&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Rec& r) {
  os << "{" << r.type << ", " << r.data.size() << " bytes:";
  for (size_t i = 0; i < r.data.size() && i < 12; ++i) os << " " << int(r.data[i]);
  return os << "}";
}

struct Scan {
  int result = -1;
  std::vector<Rec> records;
  std::vector<std::string> errors;
  std::vector<std::string> log;
};

Scan scan(const TestCard& card, bool errorignore = false, const std::function<void()>& between = {}) {
  Scan s;
  TestPort port;
  Reading reading;
  Reading::set("errorignore", errorignore ? "1" : "0");
  EXPECT_TRUE(reading.open(card));
  EXPECT_TRUE(focus_search());
  prepare_record_scan();
  for (int guard = 0; guard < 100000; ++guard) {
    s.result = next_record();
    if (s.result != kRecordDelivered) break;
    const RecordBuffer& r = record_buffer();
    s.records.push_back({r.type, Bytes(r.data, r.data + r.length)});
    if (between) between();
  }
  s.errors = port.errors;
  s.log = reading.log();
  return s;
}

// Writes whole records into data sector n and fills the rest of it with one
// DATA record, as in a sector the logger has finished; returns what it holds.
std::vector<Rec> full(TestCard& card, uint32_t n, uint32_t sequence, std::vector<Rec> list, size_t start = 0) {
  uint8_t* s = card.sector(n);
  if (start == 0) s = card.data_sector(n, sequence);
  size_t offset = start;
  for (const Rec& r : list) {
    put_slot(s, offset, uint16_t(r.data.size()), uint8_t(r.type), r.data);
    offset = next_slot_offset(offset, uint16_t(r.data.size()));
  }
  if (offset <= kLastSlotOffset) {
    Bytes pad(kLastSlotOffset + 1 - offset, uint8_t(n));
    put_slot(s, offset, uint16_t(pad.size()), 3, pad);
    list.push_back({3, pad});
  }
  card.seal(n);
  return list;
}

void append(std::vector<Rec>& to, const std::vector<Rec>& more) { to.insert(to.end(), more.begin(), more.end()); }

Bytes concat(const Bytes& a, const Bytes& b) {
  Bytes c = a;
  c.insert(c.end(), b.begin(), b.end());
  return c;
}

TEST(FillLevel, WalksSlotsToTheFirstFreeOneOrPastTheEnd) {
  TestCard card(100);
  card.records(2, 2, {{4, {1}}});              // 4
  card.records(3, 3, {{3, {1, 2}}, {3, {}}});  // 6, then 10
  uint8_t* s = card.data_sector(4, 4);         // a record crossing out: 500 at 400
  put_slot(s, 0, 397, 3, bytes_of(397));
  put_slot(s, 400, 500, 3, bytes_of(99));
  card.seal(4);
  s = card.data_sector(5, 5);  // illegal length stops the walk
  put_slot(s, 0, 1, 3, {1});
  put_slot(s, 4, 501, 3);
  put_slot(s, 508 - 10, 1, 3);
  card.seal(5);
  card.save();
  TestPort port;
  Reading reading;
  ASSERT_TRUE(reading.open(card));
  uint8_t buffer[kSectorSize];
  struct Case {
    uint32_t sector;
    bool ok;
    uint16_t fill;
  } cases[] = {{2, true, 4}, {3, true, 10}, {4, true, 904}, {5, true, 4}, {1, false, 0}, {6, false, 0}};
  for (const Case& c : cases) {
    uint16_t fill = 0;
    EXPECT_EQ(sector_fill_level(c.sector, buffer, &fill), c.ok) << c.sector;
    if (c.ok) {
      EXPECT_EQ(fill, c.fill) << c.sector;
    }
  }
}

TEST(AdvanceSector, WrapsToFirstDataSectorAndTellsTheRingMode) {
  for (bool ring : {false, true}) {
    TestCard card(10, 3, ring);
    card.save();
    TestPort port;
    Reading reading;
    ASSERT_TRUE(reading.open(card));
    uint32_t n = 8;
    EXPECT_TRUE(advance_sector(&n));
    EXPECT_EQ(n, 9u);
    EXPECT_EQ(advance_sector(&n), ring);
    EXPECT_EQ(n, 3u);
  }
  // A sector count of 0 makes the last sector 0xFFFFFFFF; after it comes F.
  TestCard card(0, 2, false, 20);
  card.save();
  TestPort port;
  Reading reading;
  ASSERT_TRUE(reading.open(card));
  uint32_t n = 0xFFFFFFFFu;
  advance_sector(&n);
  EXPECT_EQ(n, 2u);
}

TEST(RecordScan, RecordsCrossingSectorBoundaries) {
  // Sector 2: init, then a 500-byte record from offset 4 (495 here, 5 in 3).
  // Sector 3: fragment of 5, a record at 8 that ends exactly at 502, so
  // sector 4 holds whole records: one at 498 with 1 data byte in 4 and 2 in 5.
  TestCard card(100);
  Bytes big = bytes_of(500), mid = bytes_of(491, 'A'), tail3 = {7, 8, 9};
  uint8_t* s = card.data_sector(2, 2);
  put_slot(s, 0, 1, 4, {1});
  put_slot(s, 4, 500, 3, big);
  card.seal(2);
  s = card.data_sector(3, 3);
  put_slot(s, 0, 5, 0x80, Bytes(big.begin() + 495, big.end()));
  put_slot(s, 8, 491, 3, mid);
  card.seal(3);
  s = card.data_sector(4, 4);
  put_slot(s, 0, 494, 3, bytes_of(494));
  put_slot(s, 498, 3, 3, tail3);
  card.seal(4);
  s = card.data_sector(5, 5);
  put_slot(s, 0, 2, 0x80, {8, 9});
  put_slot(s, 6, 0, 3);
  card.seal(5);
  card.save();
  Scan r = scan(card);
  EXPECT_EQ(r.result, kRecordingEnd);
  EXPECT_TRUE(r.errors.empty());
  std::vector<Rec> want = {{4, {1}}, {3, big}, {3, mid}, {3, bytes_of(494)}, {3, tail3}, {3, {}}};
  EXPECT_EQ(r.records, want);
}

TEST(RecordScan, WrappedReadingSkipsTheLeadingFragmentAndEndsWithTheCopy) {
  // Ring 2..9; newest sector 4 (sequence 12), its copy in 5; start at 6,
  // whose first slot is the fragment of a record begun in overwritten 5.
  TestCard card(10, 2, true);
  std::vector<Rec> want;
  uint8_t* s = card.data_sector(6, 6);
  put_slot(s, 0, 3, 0x80, {0xEE, 0xEE, 0xEE});
  append(want, full(card, 6, 6, {{3, {6}}}, 6));
  for (uint32_t n : {7u, 8u, 9u}) append(want, full(card, n, n, {{3, {uint8_t(n)}}}));
  append(want, full(card, 2, 10, {{3, {2}}}));
  append(want, full(card, 3, 11, {{3, {3}}}));
  card.records(4, 12, {{3, {4}}});
  card.records(5, 12 | kAlternateCopyBit, {{3, {4}}, {4, {2, 0x23}}});
  card.save();
  Scan r = scan(card);
  EXPECT_EQ(r.result, kRecordingEnd);
  append(want, {{3, {4}}, {4, {2, 0x23}}});
  EXPECT_EQ(r.records, want);
  EXPECT_EQ(r.log[r.log.size() - 2], "start 6");
  EXPECT_EQ(r.log.back(), "focus 4/5@10, select=1");
}

TEST(RecordScan, FreeSlotBeforeTheFocusEndsTheReading) {
  TestCard card(100);
  card.records(2, 2, {{3, {1}}});  // free slot at 4
  card.records(3, 3, {{3, {2}}});
  card.records(4, 4, {{3, {3}}});
  card.save();
  Scan r = scan(card);
  EXPECT_EQ(r.result, kRecordingEnd);
  EXPECT_EQ(r.records, (std::vector<Rec>{{3, {1}}}));
}

// Sector 2: a record whose head holds 499 bytes; sector 3 its 1-byte
// fragment then a record; sector 4 a record.
TestCard damaged_middle() {
  TestCard card(100);
  uint8_t* s = card.data_sector(2, 2);
  put_slot(s, 0, 500, 3, bytes_of(499));
  card.seal(2);
  s = card.data_sector(3, 3);
  put_slot(s, 0, 1, 0x80, {'!'});
  put_slot(s, 4, 2, 3, {'m', 'n'});
  card.seal(3);
  card.records(4, 4, {{4, {3, 9}}});
  return card;
}

TEST(RecordScan, UnreadableSectorWithAndWithoutErrorignore) {
  // Sector 3 passes its checksum only with errorignore, sector 2's record
  // continuing into it: with errorignore it is a checksum report and the
  // record is whole. A foreign master number in 3 is never accepted.
  TestCard card = damaged_middle();
  put_u32(card.sector(3), 0x0BAD);
  card.seal(3);
  card.save();

  Scan strict = scan(card);
  EXPECT_EQ(strict.result, kRecordScanError);
  EXPECT_TRUE(strict.records.empty());
  EXPECT_EQ(strict.errors.back(), "reading record sector 3");

  Scan lenient = scan(card, true);
  EXPECT_EQ(lenient.result, kRecordingEnd);
  // The cut record, then the sector after: no fragment there to resync.
  std::vector<Rec> want = {{3, bytes_of(499)}, {4, {3, 9}}};
  EXPECT_EQ(lenient.records, want);
  std::vector<std::string> errors(lenient.errors.end() - 2, lenient.errors.end());
  EXPECT_EQ(errors, (std::vector<std::string>{"reading record sector 3.", "Sector ignored, try to continue"}));
}

TEST(RecordScan, FragmentAfterAPassedOverSectorBecomesData) {
  // Sector 3 is lost; sector 4 begins with the fragment of a record begun
  // in 3: it is delivered as a DATA record of its own.
  TestCard card(100);
  card.records(2, 2, {{3, {1}}, {3, {2}}});
  card.data_sector(2, 2);
  put_slot(card.sector(2), 0, 1, 3, {1});
  put_slot(card.sector(2), 4, 497, 3, bytes_of(495));  // continues into 3
  card.seal(2);
  uint8_t* s = card.data_sector(3, 3);
  put_slot(s, 0, 2, 0x80, {'y', 'z'});
  put_slot(s, 6, 500, 4, bytes_of(493));
  card.seal(3);
  s = card.data_sector(4, 4);
  put_slot(s, 0, 7, 0x80, bytes_of(7, 'A'));
  put_slot(s, 10, 1, 3, {'e'});
  card.seal(4);
  put_u32(card.sector(3), 0x0BAD);
  card.seal(3);
  card.save();
  Scan r = scan(card, true);
  EXPECT_EQ(r.result, kRecordingEnd);
  std::vector<Rec> want = {{3, {1}}, {3, bytes_of(495)}, {3, bytes_of(7, 'A')}, {3, {'e'}}};
  EXPECT_EQ(r.records, want);
}

TEST(RecordScan, IllegalRecordLength) {
  TestCard card(100);
  uint8_t* s = card.data_sector(2, 2);
  put_slot(s, 0, 1, 3, {1});
  put_slot(s, 4, 600, 3);
  card.seal(2);
  card.records(3, 3, {{3, {2}}});
  card.save();
  Scan strict = scan(card);
  EXPECT_EQ(strict.result, kRecordScanError);
  EXPECT_EQ(strict.records, (std::vector<Rec>{{3, {1}}}));
  EXPECT_EQ(strict.errors, std::vector<std::string>{"illegal record length"});

  Scan lenient = scan(card, true);
  EXPECT_EQ(lenient.result, kRecordingEnd);
  EXPECT_EQ(lenient.records, (std::vector<Rec>{{3, {1}}, {3, {2}}}));
  EXPECT_EQ(lenient.errors, (std::vector<std::string>{"illegal record length", "Record ignored, try to continue"}));

  // The head of a record in progress with an illegal fragment: delivered cut.
  s = card.data_sector(2, 2);
  put_slot(s, 0, 500, 3, bytes_of(499));
  card.seal(2);
  s = card.data_sector(3, 3);
  put_slot(s, 0, 0xFFFF, 0x80);
  card.seal(3);
  card.records(4, 4, {{3, {4}}});
  card.save();
  lenient = scan(card, true);
  EXPECT_EQ(lenient.records, (std::vector<Rec>{{3, bytes_of(499)}, {3, {4}}}));
}

TEST(RecordScan, InconsistentFragmentsNeverShowEarlierBytes) {
  // A fragment shorter than what is missing (rest reads as 0), one longer
  // (extra bytes dropped), and a fragment that follows no record at all.
  TestCard card(100);
  uint8_t* s = card.data_sector(2, 2);
  put_slot(s, 0, 400, 3, bytes_of(400, 'A'));  // fills the buffer with letters
  put_slot(s, 404, 100, 3, bytes_of(95));      // 95 here, 5 missing
  card.seal(2);
  s = card.data_sector(3, 3);
  put_slot(s, 0, 2, 0x80, {'1', '2'});    // only 2 of 5
  put_slot(s, 6, 496, 4, bytes_of(493));  // 493 here, 3 missing
  card.seal(3);
  s = card.data_sector(4, 4);
  put_slot(s, 0, 9, 0x80, bytes_of(9, 'K'));  // 9 for 3
  put_slot(s, 12, 4, 0x80, {'s', 't', 'r', 'y'});
  card.seal(4);
  card.save();
  Scan r = scan(card);
  EXPECT_EQ(r.result, kRecordingEnd);
  Bytes second = concat(bytes_of(95), {'1', '2', 0, 0, 0});
  Bytes third = concat(bytes_of(493), bytes_of(3, 'K'));
  std::vector<Rec> want = {{3, bytes_of(400, 'A')}, {3, second}, {4, third}, {3, {'s', 't', 'r', 'y'}}};
  EXPECT_EQ(r.records, want);
}

TEST(RecordScan, LeadingFragmentWithHugeLengthSkipsTheWholeSector) {
  // A wrapped reading whose first sector starts with a fragment of length
  // 0xFFFF: the rest of that sector is passed over, nothing is misread.
  TestCard card(10, 2, true);
  // A 16-bit offset (0xFFFF + 4) & ~1 would wrap to 2 and find a 128-byte
  // DATA record there.
  uint8_t* s = card.data_sector(6, 6);
  memset(s + kRecordAreaOffset, 0x55, kRecordAreaSize);
  put_slot(s, 0, 0xFFFF, 0x80);
  s[kRecordAreaOffset + 3] = 0;
  s[kRecordAreaOffset + 4] = 3;
  card.seal(6);
  std::vector<Rec> want;
  for (uint32_t n : {7u, 8u, 9u}) append(want, full(card, n, n, {{3, {uint8_t(n)}}}));
  append(want, full(card, 2, 10, {{3, {2}}}));
  append(want, full(card, 3, 11, {{3, {3}}}));
  card.records(4, 12, {{3, {4}}});
  want.push_back({3, {4}});
  card.save();
  Scan r = scan(card);
  EXPECT_EQ(r.result, kRecordingEnd);
  EXPECT_EQ(r.records, want);
}

// A wrapped ring whose master sector claims 4000 sectors on an image of
// 10: the reading runs from sector 6 to 9 (`to_end`), past the image, and
// on at F, sectors 2 to 4 (`from_f`).
TestCard ring_past_the_image(std::vector<Rec>* to_end, std::vector<Rec>* from_f) {
  TestCard card(4000, 2, true, 10);
  for (uint32_t n = 6; n <= 9; ++n) append(*to_end, full(card, n, n, {{3, {uint8_t(n)}}}));
  append(*from_f, full(card, 2, 3998, {{3, {2}}}));
  append(*from_f, full(card, 3, 3999, {{3, {3}}}));
  card.records(4, 4000, {{3, {4}}});
  from_f->push_back({3, {4}});
  card.save();
  return card;
}

TEST(RecordScan, MissingSectorsPastTheCardEndArePassedOverAtOnce) {
  // Under errorignore the reading goes on at F after one report instead of
  // failing every missing sector.
  std::vector<Rec> want, from_f;
  TestCard card = ring_past_the_image(&want, &from_f);
  append(want, from_f);
  Scan r = scan(card, true);
  EXPECT_EQ(r.result, kRecordingEnd);
  EXPECT_EQ(r.records, want);
  EXPECT_LT(r.errors.size(), 10u);
}

// ESC (which the port keeps reporting) ends the reading at the first sector
// that cannot be read, also under errorignore: neither the scan nor the
// focus search passes over more sectors.
TEST(RecordScan, EscEndsTheReadingAtTheNextSectorThatCannotBeRead) {
  std::vector<Rec> want, from_f;
  TestCard card = ring_past_the_image(&want, &from_f);
  {
    TestPort port;
    Reading reading;
    Reading::set("errorignore", "1");
    ASSERT_TRUE(reading.open(card));
    ASSERT_TRUE(focus_search());
    port.keys = {kKeyEsc};
    prepare_record_scan();
    std::vector<Rec> records;
    int result;
    while ((result = next_record()) == kRecordDelivered) {
      records.push_back(
          {record_buffer().type, Bytes(record_buffer().data, record_buffer().data + record_buffer().length)});
    }
    EXPECT_EQ(result, kRecordScanError);
    EXPECT_EQ(records, want);
    EXPECT_EQ(port.errors, (std::vector<std::string>{"read error at sector 10", "reading record sector 10"}));
  }
  // ESC before the search: its first probe past the image ends it with the
  // user break that the quiet search kept back.
  TestPort port;
  Reading reading;
  Reading::set("errorignore", "1");
  ASSERT_TRUE(reading.open(card));
  port.keys = {kKeyEsc};
  EXPECT_FALSE(focus_search());
  EXPECT_EQ(port.errors, std::vector<std::string>{"user break"});
  EXPECT_EQ(focus_search_reads(), 2u);  // F, and the first sector past the image, once
  EXPECT_FALSE(quiet());
}

TEST(RecordScan, FocusPastTheCardEndIsReachedWithoutFailingEveryMissingSector) {
  // A ring whose master sector claims far more sectors than the card has,
  // with F marked as the alternate copy of the last sector: the focus lies
  // past the end of the card (a fuzzing find). Under errorignore the scan
  // goes on at the focus once the card has ended, instead of failing every
  // missing sector up to it (a damaged sector count of 0 would name four
  // thousand million of them).
  TestCard card(5000, 2, true, 4);
  uint8_t* f = card.data_sector(2, kAlternateCopyBit | 7);
  put_slot(f, 0, 496, kRecordData, bytes_of(496));  // fills the sector: no free slot
  card.seal(2);
  card.save();

  TestPort port;
  Reading reading;
  Reading::set("errorignore", "1");
  ASSERT_TRUE(reading.open(card));
  ASSERT_TRUE(focus_search());
  EXPECT_EQ(focus_state().focus[0], 4999u);
  prepare_record_scan();
  int result = kRecordDelivered;
  std::vector<uint16_t> lengths;
  for (int guard = 0; guard < 100 && result == kRecordDelivered; ++guard) {
    result = next_record();
    if (result == kRecordDelivered) lengths.push_back(record_buffer().length);
  }
  EXPECT_EQ(result, kRecordingEnd);
  // F as the start, and again as the selected copy of the focus.
  EXPECT_EQ(lengths, (std::vector<uint16_t>{496, 496}));
  auto count_of = [&](const std::string& text) { return std::count(port.errors.begin(), port.errors.end(), text); };
  EXPECT_EQ(count_of("reading record sector 4."), 1);
  EXPECT_EQ(count_of("reading record sector 5."), 0);
  EXPECT_LT(port.errors.size(), 20u);
}

}  // namespace

// The scan takes sequential sectors in place from the image's read-ahead.
// A card access between two records may move the read-ahead away; the scan
// then reads its sector again and delivers the same records.
TEST(RecordScan, SameRecordsWhenTheCardIsReadBetweenRecords) {
  const uint32_t last = 9001;  // more than all read-ahead slots together
  TestCard card(last + 20);
  std::vector<Rec> want;
  for (uint32_t n = 2; n <= last; ++n) {
    uint8_t a = uint8_t(n), b = uint8_t(n >> 8);
    append(want, full(card, n, n, {{3, {a, b, 1}}, {4, {2, a}}, {3, bytes_of(n % 300, b)}}));
  }
  card.save();
  Scan plain = scan(card);
  EXPECT_EQ(plain.result, kRecordingEnd);
  EXPECT_TRUE(plain.errors.empty());
  ASSERT_EQ(plain.records.size(), want.size());
  EXPECT_EQ(plain.records, want);

  uint8_t sector[512];
  size_t count = 0;
  Scan disturbed = scan(card, false, [&] {
    if (++count % 5 != 0) return;
    ASSERT_TRUE(sector_read(sector, 0));  // 0 then 1: a sequential run elsewhere
    ASSERT_TRUE(sector_read(sector, 1));
  });
  EXPECT_EQ(disturbed.result, kRecordingEnd);
  EXPECT_TRUE(disturbed.errors.empty());
  EXPECT_EQ(disturbed.records, want);
}
