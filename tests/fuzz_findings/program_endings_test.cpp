// Inputs on which a program once ran for hours or without end, or that the
// fuzzers built to look for such loops: each program must now end quickly,
// reporting what it could not do.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cardformat/card_layout.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr int kEndsWithinMs = 20000;

ProgramResult run_in(const TempDir& dir, const std::string& program, std::vector<std::string> args) {
  ProgramRun run;
  run.args.push_back(program_path(program));
  run.args.insert(run.args.end(), args.begin(), args.end());
  run.cwd = dir.path();
  run.stdin_null = true;
  run.timeout_ms = kEndsWithinMs;
  return run_program(run);
}

// Four option files, each naming the next one ten times: without a bound
// the last would be read a thousand times, and with a few more files or
// lines practically forever.
TEST(ProgramsEnd, OptionFilesThatNameEachOtherManyTimes) {
  for (const char* program : {"primer", "harvest"}) {
    TempDir dir;
    const char* names[] = {"a.ini", "b.ini", "c.ini", "d.ini"};
    write_file(dir.file("d.ini"), "slot=0\n");
    for (int i = 2; i >= 0; --i) {
      std::string text;
      for (int line = 0; line < 10; ++line) text += std::string("optionfile=") + names[i + 1] + "\n";
      write_file(dir.file(names[i]), text);
    }
    ProgramResult r = run_in(dir, program, {"optionfile=a.ini", "driver=none.img", "prompt=0"});
    EXPECT_FALSE(r.timed_out) << program;
    EXPECT_EQ(r.exit_code, 1) << program;
    EXPECT_NE((r.out + r.err).find("ERROR: too many option files read at d.ini"), std::string::npos)
        << program << ": " << r.out << r.err;
  }
}

// A ring whose master sector claims 4294967296 sectors (N = 0) on an image
// of 12: read with errorignore, the scan meets the end of the image after
// the oldest sectors and goes on at F at once, instead of failing four
// thousand million missing sectors one by one.
TEST(ProgramsEnd, RingWithAHugeSectorCountOnASmallImage) {
  TempDir dir;
  const std::string image = dir.file("card.img");
  std::string data;
  for (int i = 0; i < 20000; ++i) data.push_back(char('A' + i % 26));
  write_file(dir.file("data.bin"), data);
  ASSERT_EQ(run_in(dir, "qx-cardgen", {"prepare", image, "--sectors", "12", "--overwrite-old"}).exit_code, 0);
  ASSERT_EQ(run_in(dir, "qx-cardgen", {"record", image, dir.file("data.bin"), "--max-record", "300", "--seed", "5"}).exit_code, 0);
  std::string card = read_file(image);
  ASSERT_EQ(card.size(), 12 * kSectorSize);
  uint8_t* master = reinterpret_cast<uint8_t*>(card.data()) + kSectorSize;
  put_u32(master + kMasterSectorCountOffset, 0);
  seal_sector(master);
  write_file(image, card);

  ProgramResult r = run_in(dir, "harvest",
                           {"driver=" + image, "prompt=0", "errorignore=1", "format=raw", "recordoutput=out.raw"});
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("ERROR: reading record sector 12."), std::string::npos) << r.out;
  // The missing sectors are passed over once, not one by one.
  EXPECT_EQ(r.out.find("ERROR: reading record sector 13."), std::string::npos) << r.out;
  // What survives of the ring is read: the data's last bytes are there.
  const std::string raw = read_file(dir.file("out.raw"));
  ASSERT_GE(raw.size(), 26u);
  EXPECT_EQ(raw.substr(raw.size() - 26), data.substr(data.size() - 26));
}

}  // namespace
