// A card prepared by `primer` and read back by `harvest`; harvest's option
// file then prepares a second card with the same recording parameters.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

// Sends recording parameters and a comment once around the loop: primer writes them to card a,
// harvest reads them back into files, and primer prepares card b from those files. Each step needs
// the files of the one before, all in one folder, so a failed program ends the test at once. Card
// b is then compared with card a sector by sector and read by harvest as well.
constexpr size_t kSector = 512;

// One record of harvest's binary output. Bytes 4 and 5 of its header are skipped and not kept
// here.
struct FileRecord {
  uint32_t counter;
  uint16_t type;
  std::string data;
};

// Reads from the highest byte down, so the bytes 34 12 with width 2 give 0x1234. The result holds
// four bytes at most.
uint32_t le(const std::string& s, size_t offset, int width) {
  uint32_t v = 0;
  for (int i = width - 1; i >= 0; --i) v = v << 8 | uint8_t(s[offset + i]);
  return v;
}

// Each record is a 10-byte header, with the data length at offset 6, and then the data: 1200 bytes
// of comment take 1210 in the file.
std::vector<FileRecord> binary_records(const std::string& file) {
  std::vector<FileRecord> records;
  size_t p = 0;
  while (p + 10 <= file.size()) {
    uint16_t length = uint16_t(le(file, p + 6, 2));
    records.push_back({le(file, p, 4), uint16_t(le(file, p + 8, 2)), file.substr(p + 10, length)});
    p += 10 + length;
  }
  // Catches both a stray rest shorter than a header and a last record cut short, where p runs past
  // the end.
  EXPECT_EQ(p, file.size());
  return records;
}

ProgramResult run(const std::string& program, const TempDir& dir, const std::vector<std::string>& args) {
  ProgramRun r;
  r.args.push_back(program_path(program));
  r.args.insert(r.args.end(), args.begin(), args.end());
  r.cwd = dir.path();
  r.stdin_null = true;
  r.timeout_ms = 20000;
  return run_program(r);
}

TEST(PrimerHarvestRoundTrip, SecondCardGetsTheSameParametersAndComment) {
  TempDir dir;
  std::string comment;
  // 31 is odd, so any 256 successive values of i give 256 different bytes.
  for (int i = 0; i < 1200; ++i) comment += char(i * 31 + 7);  // every byte value, CR, LF and NUL among them
  write_file(dir.file("comment.bin"), comment);
  write_file(dir.file("a.img"), std::string(300 * kSector, '\x5A'));
  write_file(dir.file("b.img"), std::string(400 * kSector, '\x5A'));

  ProgramResult prepare_a =
      run("primer", dir,
          {"driver=a.img", "prompt=0", "cardsize=200", "comment=comment.bin", "baudrate=19200", "parameter=7E2",
           "protocol=0x3D4BA389", "timeout=500", "memoryfull=overwrite_old", "rtscontrol=outofmemory"});
  ASSERT_EQ(prepare_a.exit_code, 0) << prepare_a.out;

  ProgramResult read_a = run(
      "harvest", dir,
      {"driver=a.img", "prompt=0", "format=binary", "recordoutput=a.dat", "optionoutput=a.ini", "commentoutput=a.cmt"});
  ASSERT_EQ(read_a.exit_code, 0) << read_a.out;

  std::vector<FileRecord> records = binary_records(read_file(dir.file("a.dat")));
  // Must stop the test on a mismatch, as the lines below index all five records.
  ASSERT_EQ(records.size(), 5u);
  const uint16_t types[5] = {0, 1, 2, 4, 0xFF};
  for (uint32_t i = 0; i < 5; ++i) {
    EXPECT_EQ(records[i].counter, i);
    EXPECT_EQ(records[i].type, types[i]);
  }
  EXPECT_EQ(records[0].data, "");
  std::string options = read_file(dir.file("a.ini"));
  EXPECT_EQ(records[1].data, options);
  EXPECT_EQ(records[2].data, comment);
  EXPECT_EQ(records[3].data, "\x01");
  EXPECT_EQ(records[4].data, "");
  EXPECT_EQ(read_file(dir.file("a.cmt")), comment);
  // The line feeds on both sides make each option match as a whole line: cardsize=2000 would not
  // pass for cardsize=200.
  for (const char* line : {"\ncardsize=200\n", "\nbaudrate=19200\n", "\nparameter=7E2\n", "\nprotocol=0x3D4BA389\n",
                           "\ntimeout=500\n", "\nmemoryfull=overwrite_old\n", "\nrtscontrol=outofmemory\n"}) {
    EXPECT_NE(options.find(line), std::string::npos) << line << " missing in\n" << options;
  }

  // The larger card b uses only the 200 sectors that a's option file names.
  ProgramResult prepare_b = run("primer", dir, {"driver=b.img", "prompt=0", "optionfile=a.ini", "comment=a.cmt"});
  ASSERT_EQ(prepare_b.exit_code, 0) << prepare_b.out;
  std::string a = read_file(dir.file("a.img"));
  std::string b = read_file(dir.file("b.img"));
  // Same layout, parameters and comment; only the master numbers may differ.
  EXPECT_EQ(b.substr(kSector + 10, kSector - 10), a.substr(kSector + 10, kSector - 10));
  // Card b has 400 sectors and its command line names no size, so the 200 can only come from
  // a.ini.
  EXPECT_EQ(le(b, kSector + 40, 4), 200u);
  // The first ten bytes are left out because each sector may carry its own card's master number
  // there.
  for (size_t n = 2; n <= 5; ++n)
    EXPECT_EQ(b.substr(n * kSector + 10, kSector - 10), a.substr(n * kSector + 10, kSector - 10)) << "sector " << n;

  ProgramResult read_b = run(
      "harvest", dir, {"driver=b.img", "prompt=0", "recordoutput=b.dat", "optionoutput=b.ini", "commentoutput=b.cmt"});
  ASSERT_EQ(read_b.exit_code, 0) << read_b.out;
  EXPECT_EQ(read_file(dir.file("b.cmt")), comment);
  // The comparison starts at the first blank line of each file; if there were none, substr would
  // throw.
  std::string options_b = read_file(dir.file("b.ini"));
  // Everything after the master number line is the same.
  EXPECT_EQ(options_b.substr(options_b.find("\n\n")), options.substr(options.find("\n\n")));
}

}  // namespace
