#include "sim/cardwriter/sector_sink.h"

#include <gtest/gtest.h>

#include <cstring>

#include "cardaccess/block_device_fake.h"
#include "tests/support/temp_dir.h"

namespace cardwriter {
namespace {

// The image sink gathers writes; whatever the order of writes and reads, it
// must read and leave on disk what a plain in-memory card holds.
TEST(ImageFileSink, BehavesLikeAnInMemoryCard) {
  TempDir dir;
  const std::string path = dir.file("card.img");
  constexpr uint32_t kSectors = 5000;  // more than one block of gathered writes
  std::string error;
  auto image = ImageFileSink::create(path, kSectors, &error);
  ASSERT_TRUE(image) << error;
  MemorySink memory(kSectors, 0x00);

  uint64_t state = 42;
  auto next = [&] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return uint32_t(state >> 33);
  };
  uint8_t in[kSectorSize], a[kSectorSize], b[kSectorSize];
  uint32_t n = 0;
  for (int step = 0; step < 20000; ++step) {
    const uint32_t pick = next() % 10;
    if (pick < 6) {
      n = n + 1 < kSectors ? n + 1 : 0;  // mostly sequential, as the writer goes
    } else if (pick < 8) {
      n = n > 0 ? n - 1 : 0;  // back to the sector before (alternate copies)
    } else {
      n = next() % kSectors;
    }
    if (next() % 4 == 0) {
      ASSERT_TRUE(image->read(n, a));
      ASSERT_TRUE(memory.read(n, b));
      ASSERT_EQ(std::memcmp(a, b, kSectorSize), 0) << "step " << step << " sector " << n;
    } else {
      std::memset(in, int(next()), sizeof in);
      put_u32(in, uint32_t(step));
      ASSERT_TRUE(image->write(n, in));
      ASSERT_TRUE(memory.write(n, in));
    }
  }
  EXPECT_FALSE(image->write(kSectors, in));
  EXPECT_FALSE(image->read(kSectors, a));
  image.reset();  // the destructor writes what is gathered

  const std::string bytes = read_file(path);
  ASSERT_EQ(bytes.size(), size_t(kSectors) * kSectorSize);
  EXPECT_TRUE(std::memcmp(bytes.data(), memory.bytes().data(), bytes.size()) == 0);

  auto reopened = ImageFileSink::open(path, &error);
  ASSERT_TRUE(reopened) << error;
  EXPECT_EQ(reopened->sector_count(), kSectors);
  reopened->fail_reads_of(7);
  EXPECT_FALSE(reopened->read(7, a));
  EXPECT_TRUE(reopened->write(7, in));  // only reads fail
  EXPECT_TRUE(reopened->read(8, a));
  EXPECT_FALSE(ImageFileSink::open(dir.file("missing.img"), &error));
  EXPECT_FALSE(error.empty());
}

// A card reader named by its node is written after the checks of the card
// programs, on its whole disk; one that fails them is refused with their
// messages, and never truncated by create().
TEST(ImageFileSink, DiskIsUsedOnlyWhenItPassesTheCardChecks) {
  TempDir dir;
  FakeBlockDeviceScope reader('q');
  FakeBlockDevice& fake = fake_block_device();
  fake.image = dir.file("disk.img");
  write_file(fake.image, std::string(64 * kSectorSize, '\x11'));
  std::string error;

  auto disk = ImageFileSink::open(kFakeVolumePath, &error);
  ASSERT_TRUE(disk) << error;
  EXPECT_EQ(fake.opened_path, kFakeDiskPath);  // the whole disk, not the partition
  EXPECT_EQ(disk->sector_count(), 64u);
  uint8_t in[kSectorSize];
  std::memset(in, 0x5A, sizeof in);
  ASSERT_TRUE(disk->write(3, in));
  disk.reset();
  EXPECT_EQ(read_file(fake.image).substr(3 * kSectorSize, kSectorSize), std::string(kSectorSize, '\x5A'));

  struct Case {
    void (*arrange)(FakeBlockDevice&);
    std::string error;
  };
  const std::string name = kFakeVolumePath;
  const Case cases[] = {
      {[](FakeBlockDevice& f) { f.removable = false; }, "drive " + name + " is not removable"},
      {[](FakeBlockDevice& f) { f.size = 0; }, "no media in device"},
      {[](FakeBlockDevice& f) { f.mounted = true; }, "cannot open " + name + ": the disk is mounted or in use"},
      {[](FakeBlockDevice& f) { f.held = true; }, "cannot open " + name + ": the disk is mounted or in use"},
  };
  for (const Case& c : cases) {
    const std::string image = fake.image;
    reset_fake_block_device();
    fake.image = image;
    c.arrange(fake);
    fake.opened_path.clear();
    EXPECT_FALSE(ImageFileSink::open(kFakeVolumePath, &error));
    EXPECT_EQ(error, c.error);
  }
  reset_fake_block_device();
  fake.image = dir.file("disk.img");
  EXPECT_FALSE(ImageFileSink::create(kFakeVolumePath, 16, &error));
  EXPECT_EQ(error, name + " is a disk, not an image file");
  EXPECT_EQ(fake.opened_path, "");
  EXPECT_EQ(read_file(fake.image).size(), 64u * kSectorSize);
}

}  // namespace
}  // namespace cardwriter
