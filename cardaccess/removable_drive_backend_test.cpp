/*
 * Checks drive-letter lookup and card access through a replaceable block-device seam, first with a
 * fake reader backed by an image file, then with real loop devices. A test that opens a card does
 * so inside an OperationScope: it sets the driver, calls card_open and then transfers sectors.
 * Where messages are checked, the log is compared after that scope has ended, because its closing
 * line is expected too. Environment variables, the log file and an installed seam outlive the
 * scope, so they are cleared separately.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "cardaccess/block_device.h"
#include "cardaccess/block_device_fake.h"
#include "cardaccess/card_access.h"
#include "cardaccess/card_access_testing.h"
#include "runtime/log.h"
#include "runtime/operation.h"
#include "runtime/options.h"
#include "tests/support/loop_device.h"

using ::testing::ElementsAre;

namespace {

TEST(DriveDevicePath, LetterOrEnvironment) {
  // Letter B has to show the /dev/sdb default, so a value inherited from the caller's environment
  // must not reach it.
  unsetenv("QX_DRIVE_B");
  // Set under the upper-case name only; the cases ask with both e and E, so the lookup has to fold
  // the letter's case.
  setenv("QX_DRIVE_E", "/dev/mmcblk0", 1);
  setenv("QX_DRIVE_F", "", 1);
  setenv("QX_DRIVE_G", std::string(300, 'x').c_str(), 1);
  struct Case {
    char letter;
    bool ok;
    const char* path;
  };
  const Case cases[] = {
      {'b', true, "/dev/sdb"}, {'B', true, "/dev/sdb"}, {'e', true, "/dev/mmcblk0"}, {'E', true, "/dev/mmcblk0"},
      {'f', true, "/dev/sdf"},  // empty variable: the default
      {'g', false, ""},         // longer than the path buffer: refused, not cut
      {'1', false, ""},        {'*', false, ""},        {'\0', false, ""},
  };
  for (const Case& c : cases) {
    char path[256] = "";
    EXPECT_EQ(drive_device_path(c.letter, path, sizeof path), c.ok) << "letter " << c.letter;
    // After a refusal only the false result counts; what the buffer then holds is not checked.
    if (c.ok) {
      EXPECT_STREQ(path, c.path) << "letter " << c.letter;
    }
  }
  // The environment belongs to the whole process, so a value left here would redirect drive
  // letters in later tests.
  unsetenv("QX_DRIVE_E");
  unsetenv("QX_DRIVE_F");
  unsetenv("QX_DRIVE_G");
}

// The fake card reader with a card of 62720 sectors; the first 16 hold
// pattern sectors.
class RemovableDrive : public ::testing::Test {
 protected:
  // The tests also call this themselves between rounds, to undo what the last round changed in the
  // fake and its image.
  void SetUp() override {
    reset_fake_block_device();
    FakeBlockDevice& reader = fake_block_device();
    reader.image = dir.file("card.img");
    reader.size = 62720ull * 512;
    write_pattern_image(reader.image, 16 * 512);
    // Grows the 8192 bytes of pattern to 62720 * 512 = 32112640 bytes, so the image is as long as
    // the size the fake reports and a sector beyond the pattern, such as 100, can be written and
    // read back.
    ASSERT_EQ(truncate(reader.image.c_str(), 62720 * 512), 0);
  }

  // Must stay ahead of log_path, whose initializer calls it. Members are destroyed in reverse
  // order, so the folder also outlasts the reader scope.
  ScratchDir dir;
  FakeBlockDeviceScope reader_scope{'q'};
  std::string log_path = dir.file("run.log");
};

// A card reader is named by its letter or by the path of its block device
// (here its first partition); the checks and messages are the same.
const char* const kReaderNames[] = {"q:", kFakeVolumePath};

// The messages show how far each open got. A fixed disk or a missing medium is refused before the
// capacity line; a mounted partition, a disk in use and a write-protected card are refused after
// it.
TEST_F(RemovableDrive, OpenFailuresGiveTheirMessagesInOrder) {
  struct Case {
    const char* name;
    // Changes the fake after SetUp has restored it, so each case starts from a working reader with
    // one thing wrong.
    void (*arrange)();
    std::vector<std::string> messages;  // "%s": the driver value
    // Tells the late refusals apart: a mounted partition stops the open before the exclusive open
    // is tried, while a held or write-protected disk is refused by that open itself.
    bool exclusive_tried;
  };
  // The capacity line counts in units of 1048576 bytes: 32112640 / 1048576 is about 30.6. A size
  // of 511 bytes holds 511 / 512 = 0 whole sectors and therefore counts as no medium.
  const Case cases[] = {
      {"no such device", [] { fake_block_device().exists = false; }, {"ERROR: opening PC Card on %s"}, false},
      {"number unknown", [] { fake_block_device().number_known = false; }, {"ERROR: opening PC Card on %s"}, false},
      {"fixed disk",
       [] { fake_block_device().removable = false; },
       {"ERROR: drive %s is not removable", "ERROR: opening PC Card on %s"},
       false},
      {"no medium",
       [] { fake_block_device().size = 0; },
       {"ERROR: no media in device", "ERROR: opening PC Card on %s"},
       false},
      {"less than a sector",
       [] { fake_block_device().size = 511; },
       {"ERROR: no media in device", "ERROR: opening PC Card on %s"},
       false},
      {"partition mounted",
       [] { fake_block_device().mounted = true; },
       {"capacity 62720 sectors (approx. 30.6 MB)", "ERROR: opening PC Card on %s",
        "ERROR: %s: Device or resource busy"},
       false},
      {"disk in use",
       [] { fake_block_device().held = true; },
       {"capacity 62720 sectors (approx. 30.6 MB)", "ERROR: opening PC Card on %s",
        "ERROR: %s: Device or resource busy"},
       true},
      {"write-protected card",
       [] { fake_block_device().write_protected = true; },
       {"capacity 62720 sectors (approx. 30.6 MB)", "ERROR: opening PC Card on %s", "ERROR: %s: Read-only file system"},
       true},
  };
  for (const char* driver : kReaderNames) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(driver) + ": " + c.name);
      SetUp();
      c.arrange();
      {
        OperationScope operation;
        ASSERT_TRUE(log_open(log_path.c_str()));
        set_driver(driver);
        // Without an argument the card is opened for writing as well, which is why the
        // write-protected case fails here although a read_only open of such a card succeeds.
        EXPECT_FALSE(card_open());
      }
      std::vector<std::string> expected = {"open logfile"};
      // Taken by value, because the placeholder is filled in with this driver and the table is
      // needed unchanged for the next one.
      for (std::string message : c.messages) {
        const size_t at = message.find("%s");
        if (at != std::string::npos) message.replace(at, 2, driver);
        expected.push_back(message);
      }
      // A path that names no device is no file either: the system says so.
      if (driver[0] == '/' && std::string(c.name) == "no such device") {
        expected.push_back("ERROR: " + std::string(driver) + ": No such file or directory");
      }
      expected.push_back("close logfile");
      EXPECT_EQ(log_messages(log_path), expected);
      // The path is the whole disk's even when the driver names the partition; empty means the
      // exclusive open was never reached.
      EXPECT_EQ(fake_block_device().opened_path, c.exclusive_tried ? kFakeDiskPath : "");
      // The next round logs to the same path; removing the file keeps these messages out of its
      // comparison.
      unlink(log_path.c_str());
    }
  }
}

TEST_F(RemovableDrive, SectorsComeFromTheWholeDisk) {
  for (const char* driver : kReaderNames) {
    SCOPED_TRACE(driver);
    SetUp();
    // Counted before the operation begins. The equal count afterwards shows that the end of the
    // scope closed both the log and the disk, since nothing here closes them explicitly.
    const int descriptors = open_descriptor_count();
    {
      OperationScope operation;
      ASSERT_TRUE(log_open(log_path.c_str()));
      set_driver(driver);
      // Uses less than the medium offers: the log still gives the 62720 sectors found, then the
      // 1000 used, and card_capacity returns 1000.
      tool_options().cardsize = 1000;
      ASSERT_TRUE(card_open());
      EXPECT_EQ(card_capacity(), 1000u);
      EXPECT_EQ(fake_block_device().size_path, kFakeDiskPath);  // the disk, not the partition
      EXPECT_EQ(fake_block_device().opened_path, kFakeDiskPath);

      uint8_t buffer[512];
      ASSERT_TRUE(sector_read(buffer, 0));  // the card's sector 0
      EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 512), pattern_sector(0));
      // The last sector that holds a pattern, at byte 15 * 512 = 7680.
      ASSERT_TRUE(sector_read(buffer, 15));
      EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 512), pattern_sector(15));
      // Pattern 777 goes to sector 100, so its content cannot be mistaken for the sector's own
      // number. It is then read straight from bytes 51200 to 51711 of the image, past the code
      // under test.
      const std::vector<uint8_t> sector = pattern_sector(777);
      ASSERT_TRUE(sector_write(sector.data(), 100));
      EXPECT_EQ(read_at(fake_block_device().image, 100 * 512, 512), sector);
    }
    EXPECT_EQ(open_descriptor_count(), descriptors);
    EXPECT_THAT(log_messages(log_path),
                ElementsAre("open logfile", "capacity 62720 sectors (approx. 30.6 MB)", "used capacity 1000 sectors",
                            std::string("open card driver ") + driver, "close logfile"));
    unlink(log_path.c_str());
  }
}

// A reading opens the disk for reading alone, so a write-protected card is
// read, and nothing it does can write it.
TEST_F(RemovableDrive, ReadingOpensTheDiskForReadingAlone) {
  // Set once for both names, as this loop does not call SetUp again.
  fake_block_device().write_protected = true;
  for (const char* driver : kReaderNames) {
    SCOPED_TRACE(driver);
    OperationScope operation;
    set_driver(driver);
    ASSERT_TRUE(card_open(CardUse::read_only));
    EXPECT_EQ(fake_block_device().opened_use, CardUse::read_only);
    uint8_t buffer[512];
    ASSERT_TRUE(sector_read(buffer, 15));
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 512), pattern_sector(15));
    // Sector 100 is well within the 62720, so it is the read-only open that makes the write fail,
    // not the range.
    EXPECT_FALSE(sector_write(buffer, 100));
  }
}

TEST_F(RemovableDrive, TransferPastTheEndOfTheMediumFails) {
  // The medium shrank under us (card swapped): a read that returns no bytes
  // must not pass the old buffer on as the sector.
  ASSERT_EQ(truncate(fake_block_device().image.c_str(), 16 * 512), 0);
  OperationScope operation;
  set_driver("q:");
  // Succeeds because the fake still reports 62720 sectors; only the image behind it has become
  // shorter.
  ASSERT_TRUE(card_open());
  uint8_t buffer[512];
  EXPECT_TRUE(sector_read(buffer, 15));
  // Sector 16 starts at 16 * 512 = 8192, exactly the end of the shortened image. There pread
  // returns 0 bytes without an error, so a check for negative results alone would miss it;
  // removable_read accepts nothing but a full 512.
  EXPECT_FALSE(sector_read(buffer, 16));
}

// The system seam on real loop devices (needs root and losetup).
class LoopDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    image = dir.file("loop.img");
    // 4096 sectors with an MBR holding one partition at 2048..4095.
    write_pattern_image(image, 4096 * 512);
    uint8_t mbr[512];
    const std::vector<uint8_t> first = pattern_sector(0);
    memcpy(mbr, first.data(), 512);
    const uint8_t entry[16] = {0x00, 0x20, 0x21, 0x00, 0x83, 0x20, 0x21, 0x00,
                               0x00, 0x08, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00};
    // An MBR keeps four 16-byte entries from byte 446 up to its signature at 510. The pattern
    // bytes there are cleared first, or they would read as three more partitions.
    memset(mbr + 446, 0, 64);
    memcpy(mbr + 446, entry, sizeof entry);
    mbr[510] = 0x55;
    mbr[511] = 0xAA;
    const int fd = open(image.c_str(), O_WRONLY);
    ASSERT_EQ(pwrite(fd, mbr, 512, 0), 512);
    close(fd);
    // Kept so that tests can tell the disk's sector 0 from the first sector of the partition.
    mbr_sector.assign(mbr, mbr + 512);

    // Attached only when the image is complete, since the kernel finds the partition from the
    // table in it.
    loop_device = std::make_unique<LoopDevice>(image, true);
    ASSERT_TRUE(loop_device->attached()) << loop_device->problem();
    loop = loop_device->path();
  }
  // Runs even when a failed ASSERT ends the test body early. Tests install a pointer to a
  // BlockDevice that is local to them, so it must be dropped before another test uses the seam.
  void TearDown() override {
    unsetenv("QX_DRIVE_L");
    set_block_device(nullptr);
  }

  ScratchDir dir;
  std::string image;
  std::unique_ptr<LoopDevice> loop_device;  // detached before the folder goes
  std::string loop;
  std::vector<uint8_t> mbr_sector;
  std::string log_path = dir.file("run.log");
};

TEST_F(LoopDisk, FixedDiskIsNotRemovable) {
  setenv("QX_DRIVE_L", loop.c_str(), 1);
  // The messages repeat the driver value as it was given, the letter or the path, not the device
  // it led to.
  for (const std::string& driver : {std::string("L:"), loop}) {
    {
      OperationScope operation;
      ASSERT_TRUE(log_open(log_path.c_str()));
      set_driver(driver);
      EXPECT_FALSE(card_open());
    }
    EXPECT_THAT(log_messages(log_path), ElementsAre("open logfile", "ERROR: drive " + driver + " is not removable",
                                                    "ERROR: opening PC Card on " + driver, "close logfile"));
    unlink(log_path.c_str());
  }
}

TEST_F(LoopDisk, SystemQueries) {
  const BlockDevice& system = system_block_device();
  DeviceNumber device;
  ASSERT_TRUE(system.device_of(loop.c_str(), &device));
  // Linux gives loop devices the major number 7.
  EXPECT_EQ(device.major, 7u);
  EXPECT_FALSE(system.device_of(image.c_str(), &device));  // a plain file is no block device
  EXPECT_FALSE(system.device_of(dir.file("none").c_str(), &device));
  // Asked again because the two failing calls were handed the same variable, and its content after
  // a failure is not relied on.
  ASSERT_TRUE(system.device_of(loop.c_str(), &device));

  DeviceNumber disk;
  // A loop device that is no partition is its own whole disk, so the number must come back
  // unchanged, and disk_path must lead from it to the path the test started with.
  ASSERT_TRUE(system.whole_disk(device, &disk));
  EXPECT_EQ(disk.major, device.major);
  EXPECT_EQ(disk.minor, device.minor);
  char path[256];
  ASSERT_TRUE(system.disk_path(disk, path, sizeof path));
  EXPECT_EQ(path, loop);
  EXPECT_FALSE(system.is_removable(disk));
  EXPECT_EQ(system.size_bytes(path), 4096u * 512);
  EXPECT_FALSE(system.is_mounted(disk));

  const int fd = system.open_exclusive(path, disk, CardUse::read_write);
  ASSERT_GE(fd, 0);
  // Writes reach the card before they report success.
  EXPECT_EQ(fcntl(fd, F_GETFL) & O_DSYNC, O_DSYNC);
  // The exclusive hold works against a second open from the same process too. Each errno is
  // checked directly after its call, before another call can change it.
  EXPECT_EQ(system.open_exclusive(path, disk, CardUse::read_write), -1);  // held by us
  EXPECT_EQ(errno, EBUSY);
  EXPECT_EQ(system.open_exclusive(path, disk, CardUse::read_only), -1);  // a reading is exclusive too
  EXPECT_EQ(errno, EBUSY);
  const DeviceNumber other{disk.major, disk.minor + 1};
  close(fd);
  const int reading = system.open_exclusive(path, disk, CardUse::read_only);
  ASSERT_GE(reading, 0);
  // The access mode is a field, not a flag: O_RDONLY is 0 on Linux, so it has to be compared after
  // masking with O_ACCMODE.
  EXPECT_EQ(fcntl(reading, F_GETFL) & O_ACCMODE, O_RDONLY);
  close(reading);
  // Nothing holds the disk at this point, so the refusal comes from the number, which is one minor
  // off, and not from EBUSY.
  EXPECT_EQ(system.open_exclusive(path, other, CardUse::read_write), -1);  // the node is not that disk
  // Works only if the refused open left no descriptor behind that still holds the disk.
  const int again = system.open_exclusive(path, disk, CardUse::read_write);
  EXPECT_GE(again, 0);
  if (again >= 0) close(again);
}

// The system seam with "removable" forced, so that a loop device can play a
// card reader.
bool always_removable(DeviceNumber) { return true; }

TEST_F(LoopDisk, PartitionLeadsToTheWholeDisk) {
  const std::string partition = loop_device->partition(1);
  ASSERT_NE(partition, "") << "the kernel shows no partition of " << loop;
  // A copy of the system's functions with one replaced, so everything but the removable check runs
  // against the real device.
  BlockDevice reader = system_block_device();
  reader.is_removable = always_removable;
  set_block_device(&reader);
  setenv("QX_DRIVE_L", partition.c_str(), 1);
  // Moves on by one each round, 3000 and then 3001, so the second round cannot pass on data the
  // first one wrote. The check reads disk offset 3000 * 512 = 1536000, which a write counted from
  // the partition's start would miss.
  uint32_t written_at = 3000;
  for (const std::string& driver : {std::string("l:"), partition}) {
    SCOPED_TRACE(driver);
    {
      OperationScope operation;
      ASSERT_TRUE(log_open(log_path.c_str()));
      set_driver(driver);
      ASSERT_TRUE(card_open());
      EXPECT_EQ(card_capacity(), 4096u);
      uint8_t buffer[512];
      ASSERT_TRUE(sector_read(buffer, 0));  // the partition sector, not the volume's first sector
      EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 512), mbr_sector);
      // The disk's last sector. Counted from the partition, which has only 2048 sectors, it would
      // lie past the end and the read would fail.
      ASSERT_TRUE(sector_read(buffer, 4095));
      EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 512), pattern_sector(4095));
      const std::vector<uint8_t> sector = pattern_sector(9);
      ASSERT_TRUE(sector_write(sector.data(), written_at));
    }
    EXPECT_THAT(log_messages(log_path), ElementsAre("open logfile", "capacity 4096 sectors (approx. 2.0 MB)",
                                                    "open card driver " + driver, "close logfile"));
    EXPECT_EQ(read_at(loop, written_at * 512ull, 512), pattern_sector(9));
    unlink(log_path.c_str());
    ++written_at;
  }
}

// A mounted partition keeps the whole disk from being used, named either way.
TEST_F(LoopDisk, MountedPartitionRefusesTheDisk) {
  const std::string partition = loop_device->partition(1);
  ASSERT_NE(partition, "") << "the kernel shows no partition of " << loop;
  const std::string mkfs = "mkfs.ext2 -q -F " + partition + " >/dev/null 2>&1";
  ASSERT_EQ(system(mkfs.c_str()), 0) << "mkfs.ext2 (e2fsprogs) is needed";
  const std::string mount_point = dir.file("mnt");
  ASSERT_EQ(mkdir(mount_point.c_str(), 0700), 0);
  ASSERT_EQ(mount(partition.c_str(), mount_point.c_str(), "ext2", 0, nullptr), 0) << strerror(errno);
  // Unmounts when a failed ASSERT leaves the test early, before the fixture detaches the loop
  // device and removes the folder. After the explicit umount further down, this second call merely
  // fails and its result is ignored.
  struct Unmount {
    std::string point;
    ~Unmount() { umount(point.c_str()); }
  } unmount{mount_point};

  const BlockDevice& system_seam = system_block_device();
  DeviceNumber number;
  DeviceNumber whole;
  ASSERT_TRUE(system_seam.device_of(loop.c_str(), &number));
  ASSERT_TRUE(system_seam.whole_disk(number, &whole));
  // Asked about the whole disk although it is the partition that is mounted: a mount anywhere on
  // the disk has to count.
  EXPECT_TRUE(system_seam.is_mounted(whole));

  BlockDevice reader = system_seam;
  reader.is_removable = always_removable;
  set_block_device(&reader);
  // Here the letter leads to the disk itself, so the three names cover the disk by letter, the
  // disk by path and the partition by path.
  setenv("QX_DRIVE_L", loop.c_str(), 1);
  for (const std::string& driver : {std::string("l:"), loop, partition}) {
    {
      OperationScope operation;
      ASSERT_TRUE(log_open(log_path.c_str()));
      set_driver(driver);
      EXPECT_FALSE(card_open()) << driver;
    }
    EXPECT_THAT(log_messages(log_path), ElementsAre("open logfile", "capacity 4096 sectors (approx. 2.0 MB)",
                                                    "ERROR: opening PC Card on " + driver,
                                                    "ERROR: " + driver + ": Device or resource busy", "close logfile"));
    unlink(log_path.c_str());
  }
  // The refused opens must have left the partition sector as it was.
  EXPECT_EQ(read_at(loop, 0, 512), mbr_sector);

  // Done here as well as in the guard so that its result is checked, and so that is_mounted is
  // seen to follow the present state instead of an earlier answer.
  ASSERT_EQ(umount(mount_point.c_str()), 0);
  EXPECT_FALSE(system_seam.is_mounted(whole));
}

}  // namespace
