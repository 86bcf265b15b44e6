// Block devices and other special files named as the card, by the real
// programs: a disk named by its path gets the checks of a card reader, and
// what is no card at all is refused before anything is read or written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/loop_device.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

ProgramResult run(const TempDir& dir, std::vector<std::string> args) {
  ProgramRun run;
  run.args = std::move(args);
  run.unset_env = {"QX_DRIVE_L"};
  run.cwd = dir.path();
  run.stdin_null = true;
  run.timeout_ms = 20000;
  return run_program(run);
}

ProgramResult primer(const TempDir& dir, const std::string& driver) {
  return run(dir, {program_path("primer"), "driver=" + driver, "prompt=0", "protocol=0xBD4BA208",
                   "logfile=" + dir.file("primer.log")});
}

ProgramResult harvest(const TempDir& dir, const std::string& driver) {
  return run(dir, {program_path("harvest"), "driver=" + driver, "prompt=0", "logfile=" + dir.file("harvest.log"),
                   "recordoutput=" + dir.file("records.bin")});
}

// The output of a card program after its banner.
std::string after_banner(const std::string& out) {
  const size_t end = out.find('\n');
  return end == std::string::npos ? std::string() : out.substr(end + 1);
}

// An image of 4 MiB of varied bytes, with a partition table that sfdisk
// writes: partitions at sectors 2048 and 4096.
std::string partitioned_image(const TempDir& dir) {
  const std::string image = dir.file("disk.img");
  std::string bytes(4 << 20, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 31 + i / 512) & 0xFF);
  write_file(image, bytes);
  const std::string command =
      "printf 'label: dos\\nstart=2048, size=2048, type=83\\nstart=4096, type=c\\n' | "
      "sfdisk -q '" +
      image + "' >/dev/null 2>&1";
  EXPECT_EQ(system(command.c_str()), 0) << "sfdisk (fdisk) is needed";
  return image;
}

// A loop device is a fixed disk: named by its path, by a link to it (as in
// /dev/disk/by-id/) or by one of its partitions, every program refuses it
// with the removable-drive messages, and it stays byte for byte as it was.
TEST(BlockDevice, LoopDiskNamedByPathIsRefusedAndUntouched) {
  TempDir dir;
  const std::string image = partitioned_image(dir);
  const std::string before = read_file(image);
  const LoopDevice disk(image, true);
  ASSERT_TRUE(disk.attached()) << disk.problem();
  const std::string partition = disk.partition(1);
  ASSERT_NE(partition, "") << "the kernel shows no partition of " << disk.path();
  const std::string link = dir.file("usb-Card_Reader-0:0");
  ASSERT_EQ(symlink(disk.path().c_str(), link.c_str()), 0);
  write_file(dir.file("data.txt"), "some recorded text\n");

  for (const std::string& driver : {disk.path(), link, partition}) {
    SCOPED_TRACE(driver);
    const std::string refused =
        "ERROR: drive " + driver + " is not removable\nERROR: opening PC Card on " + driver + "\n";
    const ProgramResult prepared = primer(dir, driver);
    EXPECT_EQ(prepared.exit_code, 1);
    EXPECT_EQ(after_banner(prepared.out), refused);
    const ProgramResult read = harvest(dir, driver);
    EXPECT_EQ(read.exit_code, 1);
    EXPECT_EQ(after_banner(read.out), refused);
    const ProgramResult recorded = run(dir, {program_path("qx-cardgen"), "record", driver, dir.file("data.txt")});
    EXPECT_EQ(recorded.exit_code, 1);
    EXPECT_EQ(recorded.err, "qx-cardgen: drive " + driver + " is not removable\n");
    const ProgramResult created =
        run(dir, {program_path("qx-cardgen"), "prepare", driver, "--sectors", "64", "--master", "1"});
    EXPECT_EQ(created.exit_code, 1);
    EXPECT_EQ(created.err, "qx-cardgen: drive " + driver + " is not removable\n");
  }
  EXPECT_TRUE(read_file(disk.path()) == before) << "the disk changed";
  EXPECT_TRUE(read_file(image) == before) << "the image behind the disk changed";
}

// A FIFO, a character device or a folder is no card: refused at once with a
// message, a FIFO without waiting for a writer.
TEST(BlockDevice, SpecialFilesAreRefusedAtOnce) {
  TempDir dir;
  const std::string fifo = dir.file("card.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0755), 0);
  struct Case {
    std::string driver;
    const char* kind;
  };
  const Case cases[] = {{fifo, "a FIFO"}, {"/dev/zero", "a character device"}, {dir.file("folder"), "a folder"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.driver);
    const std::string refused = "ERROR: " + c.driver + " is " + c.kind +
                                ", not an image file or a disk\nERROR: opening PC Card on " + c.driver + "\n";
    const ProgramResult prepared = primer(dir, c.driver);
    const ProgramResult read = harvest(dir, c.driver);
    const ProgramResult recorded = run(dir, {program_path("qx-cardgen"), "record", c.driver, "/dev/null"});
    EXPECT_FALSE(prepared.timed_out || read.timed_out || recorded.timed_out);  // no open waits for a peer
    EXPECT_EQ(prepared.exit_code, 1);
    EXPECT_EQ(after_banner(prepared.out), refused);
    EXPECT_EQ(read.exit_code, 1);
    EXPECT_EQ(after_banner(read.out), refused);
    EXPECT_EQ(recorded.exit_code, 1);
    EXPECT_EQ(recorded.err, "qx-cardgen: " + c.driver + " is " + c.kind + ", not an image file or a disk\n");
  }
}

}  // namespace
