#include "harvest/output_stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <thread>

#include "tests/support/temp_dir.h"

namespace {

// Puts at least `total` bytes of a pattern in pieces of uneven sizes, each
// reserved larger than it turns out, and returns them; stops early when the
// stream refuses.
std::string put_pattern(OutputStream* out, size_t total) {
  std::string put;
  size_t piece = 1;
  while (put.size() < total) {
    piece = (piece * 7919 + 13) % (kOutputReserveMax + 1);
    const size_t used = piece / 3;
    uint8_t* to = output_reserve(out, piece);
    if (to == nullptr) break;
    for (size_t i = 0; i < used; ++i) {
      to[i] = uint8_t(put.size() * 7 + i * 31);
      put += char(to[i]);
    }
    output_commit(out, used);
  }
  return put;
}

OutputStream* open_file(const std::string& path) {
  return output_stream_open(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
}

TEST(OutputStream, BytesArriveInOrderAcrossManyBlocks) {
  TempDir dir;
  const std::string path = dir.file("out.bin");
  OutputStream* out = open_file(path);
  ASSERT_NE(out, nullptr);
  std::string want = put_pattern(out, 9 * 1024 * 1024 + 12345);
  // Writes of any size, also larger than one block.
  std::string big(3 * 1024 * 1024 + 7, 'x');
  for (size_t i = 0; i < big.size(); ++i) big[i] = char(i * 13);
  ASSERT_TRUE(output_write(out, big.data(), big.size()));
  ASSERT_TRUE(output_write(out, "", 0));
  want += big;
  ASSERT_TRUE(output_close(out));
  const std::string got = read_file(path);
  ASSERT_EQ(got.size(), want.size());
  EXPECT_TRUE(got == want);
}

TEST(OutputStream, PipesAreWrittenInOrderToo) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::string got;
  std::thread reader([&] {
    char buf[65536];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) got.append(buf, size_t(n));
    close(fds[0]);
  });
  OutputStream* out = output_stream_open(fds[1]);
  ASSERT_NE(out, nullptr);
  const std::string want = put_pattern(out, 3 * 1024 * 1024);
  EXPECT_TRUE(output_close(out));
  reader.join();
  EXPECT_TRUE(got == want) << got.size() << " of " << want.size();
}

TEST(OutputStream, FailuresStickAndShowAtTheClose) {
  // A device that is always full: only the close notices a small write.
  OutputStream* out = output_stream_open(open("/dev/full", O_WRONLY));
  ASSERT_NE(out, nullptr);
  EXPECT_TRUE(output_write(out, "abc", 3));
  EXPECT_FALSE(output_close(out));

  // A large one fails on the way, and nothing is taken after that.
  out = output_stream_open(open("/dev/full", O_WRONLY));
  ASSERT_NE(out, nullptr);
  put_pattern(out, 8 * 1024 * 1024);
  EXPECT_EQ(output_reserve(out, 10), nullptr);
  EXPECT_FALSE(output_write(out, "abc", 3));
  EXPECT_FALSE(output_close(out));

  // A regular file that cannot grow past 3 MiB (like a full disk): the
  // background writes fail, one of them short.
  TempDir dir;
  const std::string path = dir.file("limited.bin");
  struct rlimit old_limit;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  auto old_handler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit = old_limit;
  limit.rlim_cur = 3 * 1024 * 1024 + 1000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  out = open_file(path);
  ASSERT_NE(out, nullptr);
  put_pattern(out, 8 * 1024 * 1024);
  const bool closed = output_close(out);
  setrlimit(RLIMIT_FSIZE, &old_limit);
  signal(SIGXFSZ, old_handler);
  EXPECT_FALSE(closed);
  EXPECT_EQ(read_file(path).size(), limit.rlim_cur);
}

}  // namespace
