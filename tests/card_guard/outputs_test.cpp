// The files a reading or a preparation writes may never be the card, one
// another, or a disk: each such run is refused before anything is opened
// for writing, names both names, and leaves the card and every file as they
// were.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/card_guard/card_guard_fixture.h"
#include "tests/support/loop_device.h"

namespace {

using card_guard::after_banner;
using card_guard::CardFolder;
using card_guard::run_in;

TEST(Outputs, ThatAreTheCardOrOneFileTwiceAreRefused) {
  CardFolder folder("a recording\n");
  const std::string& dir = folder.dir.path();
  ASSERT_EQ(symlink("card.img", folder.dir.file("link.img").c_str()), 0);
  ASSERT_EQ(link(folder.card.c_str(), folder.dir.file("hard.img").c_str()), 0);
  ASSERT_EQ(symlink("later.out", folder.dir.file("dangling").c_str()), 0);
  ASSERT_EQ(mkdir(folder.dir.file("sub").c_str(), 0755), 0);
  struct Case {
    std::vector<std::string> args;
    std::string refusal;
  };
  const Case cases[] = {
      {{"recordoutput=card.img"}, "recordoutput card.img is the card (driver card.img)"},
      {{"optionoutput=card.img", "recordoutput="}, "optionoutput card.img is the card (driver card.img)"},
      {{"recordoutput=./card.img"}, "recordoutput ./card.img is the card (driver card.img)"},
      {{"recordoutput=" + folder.card}, "recordoutput " + folder.card + " is the card (driver card.img)"},
      {{"commentoutput=link.img"}, "commentoutput link.img is the card (driver card.img)"},
      {{"recordoutput=sub/../hard.img"}, "recordoutput sub/../hard.img is the card (driver card.img)"},
      {{"logfile=link.img"}, "logfile link.img is the card (driver card.img)"},
      {{"optionoutput=same.out", "recordoutput=same.out"},
       "optionoutput same.out and recordoutput same.out name the same file"},
      {{"commentoutput=sub/x.txt", "recordoutput=./sub/../sub/x.txt"},
       "commentoutput sub/x.txt and recordoutput ./sub/../sub/x.txt name the same file"},
      {{"logfile=later.out", "recordoutput=dangling"},
       "logfile later.out and recordoutput dangling name the same file"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"harvest", "driver=card.img", "prompt=0"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProgramResult r = run_in(dir, args);
    SCOPED_TRACE(c.refusal);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(after_banner(r.out), "ERROR: " + c.refusal + "\n");
    EXPECT_TRUE(folder.card_unchanged());
    for (const char* made : {"same.out", "sub/x.txt", "later.out", "harvest.dat"}) {
      EXPECT_FALSE(file_exists(folder.dir.file(made))) << made;
    }
  }

  // The log is the one file a preparation writes besides the card.
  const ProgramResult prepared =
      run_in(dir, {"primer", "driver=./card.img", "protocol=0xBD4BA208", "prompt=0", "logfile=hard.img"});
  EXPECT_EQ(prepared.exit_code, 1);
  EXPECT_EQ(after_banner(prepared.out), "ERROR: logfile hard.img is the card (driver ./card.img)\n");
  EXPECT_TRUE(folder.card_unchanged());

  // Different files, and the null device more than once, are fine.
  const ProgramResult read = run_in(dir, {"harvest", "driver=card.img", "prompt=0", "optionoutput=/dev/null",
                                          "commentoutput=/dev/null", "recordoutput=sub/r.dat", "logfile=r.log"});
  EXPECT_EQ(read.exit_code, 0) << read.out;
  EXPECT_TRUE(file_exists(folder.dir.file("sub/r.dat")));
  EXPECT_TRUE(folder.card_unchanged());
}

// A block device is never an output; one on the card's disk is the card,
// and a file behind a loop device is that disk.
TEST(Outputs, BlockDevicesAndLoopBackingFilesAreRefused) {
  CardFolder folder("a recording\n");
  const std::string& dir = folder.dir.path();
  const std::string other = folder.dir.file("other.img");
  write_file(other, std::string(64 * 1024, 'x'));
  LoopDevice card_disk(folder.card, false);
  ASSERT_TRUE(card_disk.attached()) << card_disk.problem();
  LoopDevice other_disk(other, false);
  ASSERT_TRUE(other_disk.attached()) << other_disk.problem();
  const std::string other_before = read_file(other);
  struct Case {
    std::string driver;
    std::string output;
    std::string refusal;
  };
  const Case cases[] = {
      {card_disk.path(), "recordoutput=" + card_disk.path(),
       "recordoutput " + card_disk.path() + " is the card (driver " + card_disk.path() + ")"},
      {"card.img", "optionoutput=" + other_disk.path(),
       "optionoutput " + other_disk.path() + " is a block device, not a file"},
      {"card.img", "logfile=other.img", "logfile other.img is in use as the loop device " + other_disk.path()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refusal);
    const ProgramResult r = run_in(dir, {"harvest", "driver=" + c.driver, "prompt=0", c.output});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(after_banner(r.out), "ERROR: " + c.refusal + "\n");
    EXPECT_TRUE(folder.card_unchanged());
    EXPECT_TRUE(read_file(other) == other_before);
  }
}

}  // namespace
