// Card images that must not be written, or that can only be read: an image
// behind a mounted loop device, a read-only image read by a normal user,
// and images too small to be a card. Each refusal says why and leaves the
// image as it was.
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/card_guard/card_guard_fixture.h"
#include "tests/link/logger_sim_process.h"
#include "tests/support/loop_device.h"
#include "tests/support/unprivileged_user.h"

namespace {

using card_guard::after_banner;
using card_guard::CardFolder;
using card_guard::Mount;
using card_guard::run_in;

constexpr char kCode128[] = "protocol=0xBD4BA208";

// An image with a file system that is mounted through a loop device may be
// read, but no program writes it: primer, the card writer and the logger
// emulator's card all refuse.
TEST(CardImages, BehindAMountedLoopDeviceAreNeverWritten) {
  TempDir dir;
  const std::string image = dir.file("mnt.img");
  write_file(image, std::string(2 << 20, '\0'));
  ASSERT_EQ(std::system(("mkfs.ext2 -q -F " + image + " > /dev/null 2>&1").c_str()), 0);
  LoopDevice disk(image, false);
  ASSERT_TRUE(disk.attached()) << disk.problem();
  Mount mounted(disk.path(), dir.file("mnt"), "ext2", 0, nullptr);
  ASSERT_TRUE(mounted.mounted());
  write_file(dir.file("mnt/note.txt"), "kept\n");
  ASSERT_EQ(symlink("mnt.img", dir.file("other-name.img").c_str()), 0);
  const std::string before = read_file(image);
  const std::string in_use = " is in use as the loop device " + disk.path();

  for (const std::string& driver : {image, std::string("other-name.img")}) {
    const ProgramResult prepared = run_in(dir.path(), {"primer", "driver=" + driver, kCode128, "prompt=0"});
    EXPECT_EQ(prepared.exit_code, 1);
    EXPECT_EQ(after_banner(prepared.out), "ERROR: " + driver + in_use + "\nERROR: opening PC Card on " + driver + "\n");
    EXPECT_TRUE(read_file(image) == before) << driver;
  }
  const ProgramResult created = run_in(dir.path(), {"qx-cardgen", "prepare", image, "--sectors", "64"});
  EXPECT_EQ(created.exit_code, 1);
  EXPECT_EQ(created.err, "qx-cardgen: " + image + in_use + "\n");
  write_file(dir.file("data.bin"), "recorded");
  const ProgramResult recorded = run_in(dir.path(), {"qx-cardgen", "record", image, dir.file("data.bin")});
  EXPECT_EQ(recorded.exit_code, 1);
  EXPECT_EQ(recorded.err, "qx-cardgen: " + image + in_use + "\n");
  EXPECT_TRUE(read_file(image) == before);

  // Reading it is allowed: harvest opens it and finds no prepared card.
  const ProgramResult read = run_in(dir.path(), {"harvest", "driver=mnt.img", "prompt=0", "recordoutput=r.dat"});
  EXPECT_EQ(read.exit_code, 1);
  EXPECT_EQ(read.out.find("opening PC Card"), std::string::npos) << read.out;
  EXPECT_NE(read.out.find("invalid format"), std::string::npos) << read.out;

  // The logger emulator serves it write-protected: a preparation through
  // the logger fails and the image stays as it was.
  {
    LoggerSim logger(dir.path(), image);
    ASSERT_TRUE(logger.running());
    const ProgramResult through_logger =
        run_in(dir.path(), {"primer", "driver=****CARDHOST", kCode128, "prompt=0"}, link_env(dir.path()));
    EXPECT_EQ(through_logger.exit_code, 1);
    EXPECT_EQ(after_banner(through_logger.out),
              "ERROR: card is write-protected\nERROR: opening PC Card on ****CARDHOST\n");
  }
  EXPECT_TRUE(read_file(image) == before);
  EXPECT_EQ(read_file(dir.file("mnt/note.txt")), "kept\n");
}

// A normal user reads a read-only image; a preparation of it is refused
// with the system's reason.
TEST(CardImages, ReadOnlyImageIsReadAndNotPrepared) {
  CardFolder folder("a recording on a read-only image\n");
  ASSERT_EQ(chmod(folder.dir.path().c_str(), 0777), 0);
  ASSERT_EQ(chmod(folder.card.c_str(), 0444), 0);
  auto as_nobody = [&](std::vector<std::string> args) {
    args[0] = program_path(args[0]);
    ProgramRun run;
    run.args = as_unprivileged_user(args);
    run.cwd = folder.dir.path();
    run.stdin_null = true;
    run.timeout_ms = 30000;
    return run_program(run);
  };
  const ProgramResult read =
      as_nobody({"harvest", "driver=card.img", "prompt=0", "format=raw", "recordoutput=records.raw"});
  EXPECT_EQ(read.exit_code, 0) << read.out;
  EXPECT_EQ(read_file(folder.dir.file("records.raw")), "a recording on a read-only image\n");

  const ProgramResult prepared = as_nobody({"primer", "driver=card.img", kCode128, "prompt=0"});
  EXPECT_EQ(prepared.exit_code, 1);
  EXPECT_EQ(after_banner(prepared.out), "ERROR: opening PC Card on card.img\nERROR: card.img: Permission denied\n");
  EXPECT_TRUE(folder.card_unchanged());
}

// Images too small to hold a card's layout say how small, to a
// preparation and to a reading that finds no card on them, and stay as
// they were.
TEST(CardImages, TooSmallForACardSayHowManySectorsTheyHave) {
  TempDir dir;
  struct Case {
    size_t bytes;
    std::string usable;
  };
  const Case cases[] = {
      {0, "0 usable sectors"}, {1, "0 usable sectors"}, {1000, "1 usable sector"}, {5 * 512, "5 usable sectors"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    const std::string bytes(c.bytes, '\x33');
    write_file(dir.file("tiny.img"), bytes);
    const std::string said =
        "ERROR: card is too small\nERROR: tiny.img has " + c.usable + ", a card needs at least 6\n";
    const ProgramResult r = run_in(dir.path(), {"primer", "driver=tiny.img", kCode128, "prompt=0"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(after_banner(r.out), said);
    EXPECT_TRUE(read_file(dir.file("tiny.img")) == bytes);
    const ProgramResult read = run_in(dir.path(), {"harvest", "driver=tiny.img", "prompt=0", "recordoutput=r.dat"});
    EXPECT_EQ(read.exit_code, 1);
    EXPECT_NE(read.out.find(said), std::string::npos) << read.out;
    EXPECT_EQ(read.out.find("invalid format"), std::string::npos) << read.out;
    EXPECT_TRUE(read_file(dir.file("tiny.img")) == bytes);
  }
}

}  // namespace
