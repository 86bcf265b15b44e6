// qx-cardgen run as a real program on small image files.
#include <gtest/gtest.h>

#include <string>

#include "sim/cardwriter/card_reader_testing.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace cardwriter {
namespace {

// Runs the built qx-cardgen with the given arguments after the program path, so args[0] becomes
// the subcommand. The tests judge it from outside, by exit code, stderr and the image left in a
// TempDir, which load() and decode() turn back into records.
ProgramResult cardgen(std::vector<std::string> args) {
  ProgramRun run;
  run.args = {program_path("qx-cardgen")};
  run.args.insert(run.args.end(), args.begin(), args.end());
  run.stdin_null = true;
  return run_program(run);
}

// Copies the image into a MemorySink through its checked write(). The sector count is the file
// size divided by kSectorSize, so a trailing partial sector would be dropped.
MemorySink load(const std::string& path) {
  const std::string bytes = read_file(path);
  MemorySink card(uint32_t(bytes.size() / kSectorSize));
  for (uint32_t n = 0; n < card.sector_count(); ++n)
    card.write(n, reinterpret_cast<const uint8_t*>(bytes.data()) + size_t(n) * kSectorSize);
  return card;
}

TEST(Cardgen, PreparesWithCommentMasterAndMode) {
  TempDir dir;
  // 700 bytes do not fit one 512-byte sector, so the comment takes two. With the master in sector
  // 1, that agrees with the first_data of 4 expected below.
  write_file(dir.file("comment.txt"), std::string(700, 'k'));
  ProgramResult r = cardgen({"prepare", dir.file("card.img"), "--sectors", "64", "--master", "0xABCD0123", "--comment",
                             dir.file("comment.txt"), "--overwrite-old"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  MemorySink card = load(dir.file("card.img"));
  ASSERT_EQ(card.sector_count(), 64u);
  MasterSector m;
  ASSERT_TRUE(parse_master_sector(card.sector(1), &m));
  EXPECT_EQ(m.header.master_number, 0xABCD0123u);
  EXPECT_EQ(m.first_data, 4u);
  EXPECT_EQ(m.sector_count, 64u);
  EXPECT_EQ(m.params.flags, kFlagOverwriteOld);
  const Decoded d = decode(card);
  EXPECT_EQ(d.error, "");
  // A freshly prepared card already holds one record, the init CTRL record, so recordings start at
  // index 1.
  EXPECT_EQ(d.records, (std::vector<Rec>{{kRecordCtrl, {kCtrlInit}}}));
}

TEST(Cardgen, RecordsAFileAsDataRecordsBehindAStartRecord) {
  TempDir dir;
  std::string data;
  // i * 13 alone would repeat every 256 bytes; adding i >> 7 shifts each repeat by 2, so lost or
  // swapped blocks show up in the final comparison.
  for (int i = 0; i < 9000; ++i) data.push_back(char(i * 13 + (i >> 7)));
  write_file(dir.file("data.bin"), data);
  ASSERT_EQ(cardgen({"prepare", dir.file("card.img"), "--sectors", "40", "--master", "7"}).exit_code, 0);
  ProgramResult r =
      cardgen({"record", dir.file("card.img"), dir.file("data.bin"), "--max-record", "120", "--seed", "5"});
  ASSERT_EQ(r.exit_code, 0) << r.err;

  const Decoded d = decode(load(dir.file("card.img")));
  ASSERT_EQ(d.error, "");
  // Init record, start record and at least one DATA record; the loop below relies on index 2
  // existing.
  ASSERT_GE(d.records.size(), 3u);
  EXPECT_EQ(d.records[0], (Rec{kRecordCtrl, {kCtrlInit}}));
  EXPECT_EQ(d.records[1], (Rec{kRecordCtrl, {kCtrlStart, 0x23}}));
  std::string back;
  bool mixed = false;
  for (size_t i = 2; i < d.records.size(); ++i) {
    EXPECT_EQ(d.records[i].type, kRecordData);
    EXPECT_GE(d.records[i].data.size(), 1u);
    EXPECT_LE(d.records[i].data.size(), 120u);
    mixed |= d.records[i].data.size() != d.records[2].data.size();
    back.append(d.records[i].data.begin(), d.records[i].data.end());
  }
  EXPECT_TRUE(mixed);
  EXPECT_EQ(back, data);

  // The card now holds a recording: a second run refuses it.
  r = cardgen({"record", dir.file("card.img"), dir.file("data.bin")});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("card already holds a recording"), std::string::npos) << r.err;
}

TEST(Cardgen, RecordOnAFullCardSaysSo) {
  TempDir dir;
  // 5000 bytes exceed the 4096 bytes of the whole 8-sector card, so the recording must run out of
  // room.
  write_file(dir.file("data.bin"), std::string(5000, 'z'));
  ASSERT_EQ(cardgen({"prepare", dir.file("card.img"), "--sectors", "8"}).exit_code, 0);
  ProgramResult r = cardgen({"record", dir.file("card.img"), dir.file("data.bin")});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("card is full"), std::string::npos) << r.err;
  // The tool finishes the writer before it reports the full card, so the records that did fit must
  // still decode without error.
  const Decoded d = decode(load(dir.file("card.img")));
  EXPECT_EQ(d.error, "");
  EXPECT_EQ(d.newest, 6u);  // N-2; N-1 stays the alternate place
}

TEST(Cardgen, RandomFillsTheCardWithMixedRecords) {
  TempDir dir;
  ProgramResult r = cardgen({"random", dir.file("card.img"), "--sectors", "300", "--seed", "11"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const Decoded d = decode(load(dir.file("card.img")));
  ASSERT_EQ(d.error, "");
  EXPECT_EQ(d.newest, 298u);
  // Both extremes start at the opposite end of the range 1 to 500, so the first DATA record
  // replaces them.
  size_t ctrl = 0, longest = 0, shortest = 500;
  for (const Rec& rec : d.records) {
    if (rec.type == kRecordCtrl) ++ctrl;
    if (rec.type == kRecordData) {
      longest = std::max(longest, rec.data.size());
      shortest = std::min(shortest, rec.data.size());
    }
  }
  // The init record accounts for one CTRL record, so more than one proves that the random fill
  // wrote some too.
  EXPECT_GT(ctrl, 1u);
  EXPECT_GE(longest, 450u);
  EXPECT_LE(shortest, 50u);
  // The same seed gives the same image.
  ASSERT_EQ(cardgen({"random", dir.file("again.img"), "--sectors", "300", "--seed", "11", "--master",
                     std::to_string(get_u32(load(dir.file("card.img")).sector(1)))})
                .exit_code,
            0);
  // The first run took its master number from the clock. The second gets that number, read from
  // the start of sector 1, through --master; otherwise the images could differ despite equal
  // seeds.
  EXPECT_EQ(read_file(dir.file("again.img")), read_file(dir.file("card.img")));
}

TEST(Cardgen, BadArgumentsFail) {
  TempDir dir;
  // The cases stop at different stages: "x12" and 501 fail while arguments are parsed, before any
  // file is opened, and the missing comment file fails before the image is created.
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
           {},
           {"prepare", dir.file("a.img")},
           {"prepare", dir.file("a.img"), "--sectors", "5"},
           {"prepare", dir.file("a.img"), "--sectors", "x12"},
           {"prepare", dir.file("a.img"), "--sectors", "10", "--comment", dir.file("missing")},
           {"record", dir.file("missing.img"), dir.file("missing")},
           {"record", dir.file("a.img"), dir.file("b"), "--max-record", "501"},
           {"random", dir.file("a.img"), "--sectors", "10"},
           {"random", dir.file("a.img"), "--sectors", "10", "--seed", "1", "--overwrite-old"},  // never full
           {"frobnicate"},
       }) {
    ProgramResult r = cardgen(args);
    EXPECT_EQ(r.exit_code, 1) << (args.empty() ? "" : args[0]);
    EXPECT_FALSE(r.err.empty());
  }
}

}  // namespace
}  // namespace cardwriter
