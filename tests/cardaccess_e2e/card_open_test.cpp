// The card open of the real harvest program: which back end a driver value
// reaches and what a failed open prints.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/support/loop_device.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

const char kBanner[] = "HARVEST V2.30 (c) Quorvex\n";

// Runs the program inside the temporary folder, so a relative driver such as "blank.img" is looked
// up there. Log and records go to the same folder and vanish with it.
ProgramResult harvest(const TempDir& dir, const std::string& driver,
                      std::vector<std::pair<std::string, std::string>> env = {}) {
  ProgramRun run;
  run.args = {program_path("harvest"), "driver=" + driver, "logfile=" + dir.file("run.log"),
              "recordoutput=" + dir.file("records.bin")};
  run.env = std::move(env);
  // Keeps a drive setting of the tester's own environment from deciding the result; cases that
  // need one pass it through `env`.
  run.unset_env = {"QX_DRIVE_Q"};
  run.cwd = dir.path();
  run.stdin_null = true;
  run.timeout_ms = 20000;
  return run_program(run);
}

TEST(CardOpen, FailuresNameTheDriverAfterTheCause) {
  TempDir dir;
  mkdir(dir.file("folder").c_str(), 0755);
  struct Case {
    std::string driver;
    std::vector<std::pair<std::string, std::string>> env;
    std::string out;  // after the banner
  };
  const Case cases[] = {
      {dir.file("missing.img"),
       {},
       "ERROR: opening PC Card on " + dir.file("missing.img") + "\nERROR: " + dir.file("missing.img") +
           ": No such file or directory\n"},
      {dir.file("folder"),
       {},
       "ERROR: " + dir.file("folder") + " is a folder, not an image file or a disk\nERROR: opening PC Card on " +
           dir.file("folder") + "\n"},
      {"q:", {{"QX_DRIVE_Q", "/dev/null"}}, "ERROR: opening PC Card on q:\n"},  // no block device
      {"q:", {{"QX_DRIVE_Q", dir.file("missing")}}, "ERROR: opening PC Card on q:\n"},
      // Three characters are a file name, not a drive.
      {"q:\\", {}, "ERROR: opening PC Card on q:\\\nERROR: q:\\: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    const ProgramResult result = harvest(dir, c.driver, c.env);
    EXPECT_EQ(result.exit_code, 1) << c.driver;
    EXPECT_EQ(result.out, kBanner + c.out) << c.driver;
    EXPECT_EQ(read_file(dir.file("run.log")).find("open card driver"), std::string::npos) << c.driver;
  }
  EXPECT_FALSE(file_exists(dir.file("missing.img")));  // never created by the open
}

TEST(CardOpen, ImageFileIsOpenedAndLogged) {
  TempDir dir;
  const std::string image = dir.file("blank.img");
  write_file(image, "");
  // Extends the empty file to 64 sectors, 32768 bytes that read as zeros.
  ASSERT_EQ(truncate(image.c_str(), 64 * 512), 0);
  const ProgramResult result = harvest(dir, "blank.img");
  EXPECT_EQ(result.exit_code, 1);  // a blank card has no header
  const std::string log = read_file(dir.file("run.log"));
  // The exit code is 1 for a failed open as well, so this line is what proves that the image was
  // opened.
  EXPECT_NE(log.find(" open card driver blank.img\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("capacity"), std::string::npos) << log;  // the image back end logs no capacity
}

TEST(CardOpen, LoopDiskIsNotRemovable) {
  TempDir dir;
  const std::string image = dir.file("disk.img");
  write_file(image, "");
  ASSERT_EQ(truncate(image.c_str(), 1 << 20), 0);
  const LoopDevice disk(image, false);
  ASSERT_TRUE(disk.attached()) << disk.problem();

  const ProgramResult result = harvest(dir, "Q:", {{"QX_DRIVE_Q", disk.path()}});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.out, std::string(kBanner) + "ERROR: drive Q: is not removable\nERROR: opening PC Card on Q:\n");
}

}  // namespace
