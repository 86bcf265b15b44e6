#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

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
  unsetenv("QX_DRIVE_B");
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
    if (c.ok) {
      EXPECT_STREQ(path, c.path) << "letter " << c.letter;
    }
  }
  unsetenv("QX_DRIVE_E");
  unsetenv("QX_DRIVE_F");
  unsetenv("QX_DRIVE_G");
}

// The fake card reader with a card of 62720 sectors; the first 16 hold
// pattern sectors.
class RemovableDrive : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_fake_block_device();
    FakeBlockDevice& reader = fake_block_device();
    reader.image = dir.file("card.img");
    reader.size = 62720ull * 512;
    write_pattern_image(reader.image, 16 * 512);
    ASSERT_EQ(truncate(reader.image.c_str(), 62720 * 512), 0);
  }

  ScratchDir dir;
  FakeBlockDeviceScope reader_scope{'q'};
  std::string log_path = dir.file("run.log");
};

TEST_F(RemovableDrive, OpenFailuresGiveTheirMessagesInOrder) {
  struct Case {
    const char* name;
    void (*arrange)();
    std::vector<std::string> messages;
    bool exclusive_tried;
  };
  const Case cases[] = {
      {"no such device", [] { fake_block_device().exists = false; }, {"ERROR: opening PC Card on q:"}, false},
      {"number unknown", [] { fake_block_device().number_known = false; }, {"ERROR: opening PC Card on q:"}, false},
      {"fixed disk",
       [] { fake_block_device().removable = false; },
       {"ERROR: drive q: is not removable", "ERROR: opening PC Card on q:"},
       false},
      {"no medium",
       [] { fake_block_device().size = 0; },
       {"ERROR: no media in device", "ERROR: opening PC Card on q:"},
       false},
      {"less than a sector",
       [] { fake_block_device().size = 511; },
       {"ERROR: no media in device", "ERROR: opening PC Card on q:"},
       false},
      {"disk in use",
       [] { fake_block_device().held = true; },
       {"capacity 62720 sectors (approx. 30.6 MB)", "ERROR: opening PC Card on q:"},
       true},
  };
  for (const Case& c : cases) {
    SetUp();
    c.arrange();
    {
      OperationScope operation;
      ASSERT_TRUE(log_open(log_path.c_str()));
      set_driver("q:");
      EXPECT_FALSE(card_open()) << c.name;
      EXPECT_EQ(card_capacity(), c.exclusive_tried ? 62720u : 0u) << c.name;
    }
    std::vector<std::string> expected = {"open logfile"};
    expected.insert(expected.end(), c.messages.begin(), c.messages.end());
    expected.push_back("close logfile");
    EXPECT_EQ(log_messages(log_path), expected) << c.name;
    EXPECT_EQ(fake_block_device().opened_path, c.exclusive_tried ? kFakeDiskPath : "") << c.name;
    unlink(log_path.c_str());
  }
}

TEST_F(RemovableDrive, SectorsComeFromTheWholeDisk) {
  const int descriptors = open_descriptor_count();
  {
    OperationScope operation;
    ASSERT_TRUE(log_open(log_path.c_str()));
    set_driver("q:");
    tool_options().cardsize = 1000;
    ASSERT_TRUE(card_open());
    EXPECT_EQ(card_capacity(), 1000u);
    EXPECT_EQ(fake_block_device().size_path, kFakeDiskPath);  // the disk, not the partition

    uint8_t buffer[512];
    ASSERT_TRUE(sector_read(buffer, 0));  // the card's sector 0
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 512), pattern_sector(0));
    ASSERT_TRUE(sector_read(buffer, 15));
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 512), pattern_sector(15));
    const std::vector<uint8_t> sector = pattern_sector(777);
    ASSERT_TRUE(sector_write(sector.data(), 100));
    EXPECT_EQ(read_at(fake_block_device().image, 100 * 512, 512), sector);
  }
  EXPECT_EQ(open_descriptor_count(), descriptors);
  EXPECT_THAT(log_messages(log_path),
              ElementsAre("open logfile", "capacity 62720 sectors (approx. 30.6 MB)", "used capacity 1000 sectors",
                          "open card driver q:", "close logfile"));
}

TEST_F(RemovableDrive, TransferPastTheEndOfTheMediumFails) {
  // The medium shrank under us (card swapped): a read that returns no bytes
  // must not pass the old buffer on as the sector.
  ASSERT_EQ(truncate(fake_block_device().image.c_str(), 16 * 512), 0);
  OperationScope operation;
  set_driver("q:");
  ASSERT_TRUE(card_open());
  uint8_t buffer[512];
  EXPECT_TRUE(sector_read(buffer, 15));
  EXPECT_FALSE(sector_read(buffer, 16));
}

// The system seam on real loop devices (needs root and losetup; without
// them the tests fail, naming what is missing).
class LoopDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_FAIL() << "loop devices need root: run the tests as root";
    image = dir.file("loop.img");
    // 4096 sectors with an MBR holding one partition at 2048..4095.
    write_pattern_image(image, 4096 * 512);
    uint8_t mbr[512];
    const std::vector<uint8_t> first = pattern_sector(0);
    memcpy(mbr, first.data(), 512);
    const uint8_t entry[16] = {0x00, 0x20, 0x21, 0x00, 0x83, 0x20, 0x21, 0x00,
                               0x00, 0x08, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00};
    memset(mbr + 446, 0, 64);
    memcpy(mbr + 446, entry, sizeof entry);
    mbr[510] = 0x55;
    mbr[511] = 0xAA;
    const int fd = open(image.c_str(), O_WRONLY);
    ASSERT_EQ(pwrite(fd, mbr, 512, 0), 512);
    close(fd);
    mbr_sector.assign(mbr, mbr + 512);

    loop = attach_loop_device(image, true);
    if (loop.empty()) GTEST_FAIL() << "no loop device could be set up (losetup, /dev/loop-control)";
  }
  void TearDown() override {
    unsetenv("QX_DRIVE_L");
    set_block_device(nullptr);
    detach_loop_device(loop);
  }
  // The first partition's node; the kernel may need asking to scan.
  bool partition_node(std::string* path) {
    *path = loop + "p1";
    if (!file_exists(*path)) {
      const std::string command = "partx -a " + loop + " >/dev/null 2>&1";
      (void)system(command.c_str());
    }
    return file_exists(*path);
  }

  ScratchDir dir;
  std::string image;
  std::string loop;
  std::vector<uint8_t> mbr_sector;
  std::string log_path = dir.file("run.log");
};

TEST_F(LoopDisk, FixedDiskIsNotRemovable) {
  setenv("QX_DRIVE_L", loop.c_str(), 1);
  {
    OperationScope operation;
    ASSERT_TRUE(log_open(log_path.c_str()));
    set_driver("L:");
    EXPECT_FALSE(card_open());
  }
  EXPECT_THAT(log_messages(log_path), ElementsAre("open logfile", "ERROR: drive L: is not removable",
                                                  "ERROR: opening PC Card on L:", "close logfile"));
}

TEST_F(LoopDisk, SystemQueries) {
  const BlockDevice& system = system_block_device();
  DeviceNumber device;
  ASSERT_TRUE(system.device_of(loop.c_str(), &device));
  EXPECT_EQ(device.major, 7u);
  EXPECT_FALSE(system.device_of(image.c_str(), &device));  // a plain file is no block device
  EXPECT_FALSE(system.device_of(dir.file("none").c_str(), &device));
  ASSERT_TRUE(system.device_of(loop.c_str(), &device));

  DeviceNumber disk;
  ASSERT_TRUE(system.whole_disk(device, &disk));
  EXPECT_EQ(disk.major, device.major);
  EXPECT_EQ(disk.minor, device.minor);
  char path[256];
  ASSERT_TRUE(system.disk_path(disk, path, sizeof path));
  EXPECT_EQ(path, loop);
  EXPECT_FALSE(system.is_removable(disk));
  EXPECT_EQ(system.size_bytes(path), 4096u * 512);

  const int fd = system.open_exclusive(path, disk);
  ASSERT_GE(fd, 0);
  // Writes reach the card before they report success.
  EXPECT_EQ(fcntl(fd, F_GETFL) & O_DSYNC, O_DSYNC);
  EXPECT_EQ(system.open_exclusive(path, disk), -1);  // held by us
  const DeviceNumber other{disk.major, disk.minor + 1};
  close(fd);
  EXPECT_EQ(system.open_exclusive(path, other), -1);  // the node is not that disk
  const int again = system.open_exclusive(path, disk);
  EXPECT_GE(again, 0);
  if (again >= 0) close(again);
}

// The system seam with "removable" forced, so that a loop device can play a
// card reader.
bool always_removable(DeviceNumber) { return true; }

TEST_F(LoopDisk, PartitionLeadsToTheWholeDisk) {
  std::string partition;
  if (!partition_node(&partition)) GTEST_FAIL() << "the kernel shows no partition of the loop device";
  BlockDevice reader = system_block_device();
  reader.is_removable = always_removable;
  set_block_device(&reader);
  setenv("QX_DRIVE_L", partition.c_str(), 1);
  {
    OperationScope operation;
    ASSERT_TRUE(log_open(log_path.c_str()));
    set_driver("l:");
    ASSERT_TRUE(card_open());
    EXPECT_EQ(card_capacity(), 4096u);
    uint8_t buffer[512];
    ASSERT_TRUE(sector_read(buffer, 0));  // the partition sector, not the volume's first sector
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 512), mbr_sector);
    ASSERT_TRUE(sector_read(buffer, 4095));
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 512), pattern_sector(4095));
    const std::vector<uint8_t> sector = pattern_sector(9);
    ASSERT_TRUE(sector_write(sector.data(), 3000));
  }
  EXPECT_THAT(log_messages(log_path), ElementsAre("open logfile", "capacity 4096 sectors (approx. 2.0 MB)",
                                                  "open card driver l:", "close logfile"));
  const std::vector<uint8_t> sector = pattern_sector(9);
  EXPECT_EQ(read_at(loop, 3000 * 512, 512), sector);
}

}  // namespace
