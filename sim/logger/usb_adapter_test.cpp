#include "sim/logger/usb_adapter.h"

#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// A packet of the adapter released at `now_us`.

std::vector<uint8_t> released(SimUsbAdapter& adapter, uint64_t now_us) {
  uint8_t out[1024];
  const size_t n = adapter.release(out, sizeof out, now_us);
  return std::vector<uint8_t>(out, out + n);
}

// Bytes wait for the timer, a full packet goes at once, and a latency the
// PC writes into the timer file applies from the next packet on.
TEST(UsbAdapter, HoldsBytesForItsLatencyUnlessAPacketIsFull) {
  char path[] = "/tmp/qx_latency_timer.XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  SimUsbAdapter adapter(kUsbAdapterLatencyMs, path);
  int written = 0;
  std::ifstream(path) >> written;
  EXPECT_EQ(written, 16);

  const uint8_t stx = 0x02;
  adapter.hold(&stx, 1, 1000);
  EXPECT_EQ(adapter.next_us(), 1000u + 16000u);
  EXPECT_TRUE(released(adapter, 16999).empty());
  EXPECT_EQ(released(adapter, 17000), std::vector<uint8_t>{0x02});
  EXPECT_EQ(adapter.next_us(), UINT64_MAX);

  const std::vector<uint8_t> reply(130, 0xAA);
  adapter.hold(reply.data(), reply.size(), 20000);
  EXPECT_EQ(released(adapter, 20000).size(), 2 * kUsbPacketData);
  EXPECT_EQ(released(adapter, 35999).size(), 0u);
  EXPECT_EQ(released(adapter, 36000).size(), 130 - 2 * kUsbPacketData);

  std::ofstream(path) << "1\n";
  adapter.hold(&stx, 1, 40000);
  EXPECT_EQ(adapter.latency_ms(), 1u);
  EXPECT_EQ(released(adapter, 41000), std::vector<uint8_t>{0x02});
  unlink(path);
}

}  // namespace
