#include "runtime/io_worker.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

std::vector<uint8_t> block_of(int n, size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(n * 37 + i * 11);
  return bytes;
}

// More requests than the queue holds, handed over before any is waited
// for: written in order at their offsets, then read back the same way,
// the last read cut short by the end of the file.
TEST(IoWorker, RequestsAreCarriedOutInOrder) {
  IoWorker* worker = io_worker_acquire();
  if (worker == nullptr) GTEST_SKIP() << "a process on one processor has no worker";
  TempDir dir;
  const std::string path = dir.file("blocks.bin");
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  constexpr int kCount = 3 * kIoQueueDepth;
  constexpr size_t kSize = 70000;
  std::vector<std::vector<uint8_t>> blocks;
  std::vector<IoRequest> requests(kCount);
  for (int n = 0; n < kCount; ++n) {
    blocks.push_back(block_of(n, kSize));
    IoRequest& r = requests[n];
    r.fd = fd;
    r.write = true;
    r.bytes = blocks[n].data();
    r.count = kSize;
    r.offset = off_t(n) * kSize;
    io_submit(worker, &r);
  }
  for (IoRequest& r : requests) {
    io_wait(&r);
    EXPECT_EQ(r.done, kSize);
    EXPECT_EQ(r.error, 0);
  }

  std::vector<std::vector<uint8_t>> read_back(kCount + 1, std::vector<uint8_t>(kSize + 100));
  std::vector<IoRequest> reads(kCount + 1);
  for (int n = 0; n <= kCount; ++n) {
    IoRequest& r = reads[n];
    r.fd = fd;
    r.bytes = read_back[n].data();
    r.count = n == kCount - 1 ? kSize + 100 : kSize;  // the last block and beyond
    r.offset = off_t(n) * kSize;
    io_submit(worker, &r);
  }
  io_worker_release(worker);  // the last use: finishes what was handed over
  for (int n = 0; n <= kCount; ++n) {
    EXPECT_EQ(reads[n].state.load(), 0);
    EXPECT_EQ(reads[n].error, 0);
    if (n == kCount) {
      EXPECT_EQ(reads[n].done, 0u);  // at the end of the file
      continue;
    }
    ASSERT_EQ(reads[n].done, kSize) << n;
    EXPECT_TRUE(std::equal(blocks[n].begin(), blocks[n].end(), read_back[n].begin())) << n;
  }
  close(fd);
}

TEST(IoWorker, FailuresCarryTheirErrorAndWhatMoved) {
  TempDir dir;
  const std::string path = dir.file("plain.bin");
  write_file(path, "abc");
  uint8_t bytes[16] = {};
  IoRequest r;
  r.fd = open(path.c_str(), O_RDONLY);
  ASSERT_GE(r.fd, 0);
  r.write = true;
  r.bytes = bytes;
  r.count = sizeof bytes;
  io_perform(&r);
  EXPECT_EQ(r.error, EBADF);
  EXPECT_EQ(r.done, 0u);

  r.write = false;
  io_perform(&r);  // a file shorter than asked
  EXPECT_EQ(r.error, 0);
  EXPECT_EQ(r.done, 3u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 3), "abc");
  close(r.fd);

  // A request that was never handed over is done already.
  IoRequest idle;
  io_wait(&idle);
}

}  // namespace
