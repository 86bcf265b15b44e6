#include "sim/cardwriter/sector_sink.h"

#include <gtest/gtest.h>

#include <cstring>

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

}  // namespace
}  // namespace cardwriter
