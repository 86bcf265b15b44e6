// A line that never stops sending: every command still ends, failed.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cardaccess/logger_link.h"
#include "cardaccess/logger_link_testing.h"
#include "cardaccess/serial_port.h"
#include "runtime/operation.h"
#include "runtime/user_port_fake.h"

namespace {

// A device that always has another byte waiting (one a read, so that the
// count below is what the link took).
size_t g_bytes_read = 0;
const SerialDevice kBabblingDevice = {
    [](const char*, uint32_t, const char*, PortLines) { return true; },
    [](const void*, size_t) { return true; },
    [](uint8_t* bytes, size_t) {
      ++g_bytes_read;
      bytes[0] = 0x55;
      return size_t(1);
    },
    [](int, int) {},
    [] {},
    [](bool) { return true; },
    [] {},
};

class LoggerLinkOnABabblingLine : public LinkTest {
 protected:
  void SetUp() override {
    LinkTest::SetUp();
    set_serial_device(&kBabblingDevice);
  }
  void TearDown() override {
    port_close();
    set_serial_device(nullptr);
    LinkTest::TearDown();
  }

  OperationScope scope_;
  FakeUserPort capture_;
};

TEST_F(LoggerLinkOnABabblingLine, CommandFailsAfterItsAttempts) {
  ASSERT_TRUE(link_open());
  const uint8_t version = kCmdVersion;
  EXPECT_FALSE(link_command(4, &version));
  EXPECT_EQ(capture_.errors, std::vector<std::string>(kCommandAttempts, "character error (0x55 instead of 0x02)"));
  // Each attempt discarded a bounded number of bytes before its SOH.
  EXPECT_LT(g_bytes_read, size_t(kCommandAttempts) * 4 * kReplyFrameMax);
}

}  // namespace
