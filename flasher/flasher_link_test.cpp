// The firmware tool's link against the logger emulator's engine on the fake
// serial device, in virtual time.
#include "flasher/flasher_link.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "cardaccess/logger_link_testing.h"
#include "cardaccess/serial_fake.h"
#include "flasher/fat_date_time.h"
#include "flasher/flasher_main.h"
#include "runtime/clock_fake.h"
#include "runtime/user_port_fake.h"
#include "sim/logger/logger_peer_testing.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Each test gets a freshly opened link. Opening clears the reply buffer, so the first request of a
// test has sequence 1 whatever the test before it left there.
class FlasherLink : public testing::Test {
 protected:
  void SetUp() override {
    LinkSettings s = default_link_settings();
    s.tsohstx = s.tcmdack = s.tcmdrsp = s.tbytbyt = 100;
    ASSERT_TRUE(flasher_link_open(s));
  }
  void TearDown() override { flasher_link_close(); }

  // Runs one command and returns what it printed.
  std::string run(uint8_t code, const Bytes& params, bool* ok) {
    testing::internal::CaptureStdout();
    *ok = flasher_command(code, params.data(), params.size());
    return testing::internal::GetCapturedStdout();
  }

  // The fakes are members, so they are built before SetUp opens the link and outlive its closing
  // in TearDown.
  FakeClockScope clock_;
  FakeUserPort keys_;
  LoggerPeer logger_;
};

TEST_F(FlasherLink, CommandSendsItsFrameAndKeepsTheReply) {
  logger_.logger.version = "V2.1";
  // The x lands behind the version's zero byte. The data are then 4 letters, the zero byte and the
  // x, 6 bytes in all, while reply_text stops after the letters.
  logger_.reply_hook = [](uint64_t, const Bytes&, SimReply& reply) { reply.data[reply.size++] = 'x'; };
  bool ok = false;
  EXPECT_EQ(run(kCmdVersion, {}, &ok), "");
  ASSERT_TRUE(ok);
  char text[64];
  reply_text(text, sizeof text);
  EXPECT_STREQ(text, "V2.1");
  EXPECT_EQ(reply_data_size(), 6u);
  // SOH, then the frame; nothing was purged or read away.
  EXPECT_EQ(fake_serial().written, (Bytes{kSoh, 0x04, 0x00, 0x01, 0x02, 0x07}));
  EXPECT_EQ(fake_serial().purges, 0);
  EXPECT_EQ(fake_serial().format, "8N1");

  // The next request carries the last reply's sequence byte plus one.
  logger_.reply_hook = nullptr;
  // The sequence byte is under the check byte, so the frame has to be sealed again after the
  // change or the reply would be refused.
  logger_.answer_hook = [](uint64_t, SimAnswer&, SimAnswer& reply) {
    reply.bytes[2] = 0x41;
    seal_frame(reply.bytes.data(), reply.bytes.size());
  };
  run(kCmdCloseFile, {7}, &ok);
  run(kCmdTakeFirmware, {}, &ok);
  ASSERT_EQ(logger_.requests().size(), 3u);
  // The length 5 counts the 4 header bytes and the one parameter, not the check byte. The sequence
  // is 2 because the first reply carried 1.
  EXPECT_EQ(logger_.requests()[1], (Bytes{0x05, 0x00, 0x02, 0x1A, 0x07, 0x05 ^ 0x02 ^ 0x1A ^ 0x07}));
  // The reply to the second request was changed to carry 0x41, so the third has 0x42 and not 3.
  EXPECT_EQ(logger_.requests()[2][2], 0x42);
}

TEST_F(FlasherLink, FailuresPrintOneMessageAndTryOnce) {
  const auto reply_fault = [](std::function<void(SimAnswer & reply)> spoil) {
    return
        [spoil](LoggerPeer& p) { p.answer_hook = [spoil](uint64_t, SimAnswer&, SimAnswer& reply) { spoil(reply); }; };
  };
  struct Case {
    const char* name;
    std::function<void(LoggerPeer&)> fault;
    const char* expected;
  } cases[] = {
      {"status 10",
       [](LoggerPeer& p) { p.reply_hook = [](uint64_t, const Bytes&, SimReply& r) { r.status = kStatusOkToo; }; },
       "command error 10\n"},
      {"bad check byte", reply_fault([](SimAnswer& r) { r.bytes.back() ^= 0xFF; }), "receiver checksum\n"},
      {"no reply", reply_fault([](SimAnswer& r) { r.bytes.clear(); }), "receiver timeout\n"},
      // Two zero bytes pass the check byte but hold no status.
      {"no header", reply_fault([](SimAnswer& r) {
         r.bytes = {0, 0};
       }),
       "receiver checksum\n"},
      {"no STX",
       [](LoggerPeer& p) {
         p.soh_hook = [](uint64_t, SimAnswer& stx) {
           stx.bytes.clear();
           return false;
         };
       },
       "timeout error (waiting for 0x02)\n"},
      {"too long", reply_fault([](SimAnswer& r) { r.bytes = logger_reply_frame(r.bytes[2], 0, Bytes(600, 0)); }),
       "receiver overflow\n"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    logger_.soh_hook = nullptr;
    logger_.reply_hook = nullptr;
    logger_.answer_hook = nullptr;
    fake_serial().incoming.clear();
    c.fault(logger_);
    const uint64_t sohs = logger_.sohs();
    const size_t requests = logger_.requests().size();
    bool ok = true;
    EXPECT_EQ(run(kCmdVersion, {}, &ok), c.expected);
    EXPECT_FALSE(ok);
    EXPECT_EQ(logger_.sohs(), sohs + 1);
    EXPECT_LE(logger_.requests().size(), requests + 1);
  }
}

TEST_F(FlasherLink, PendingByteIsNotReadAwayBeforeTheRequest) {
  // This byte is already waiting when SOH goes out, so the link reads it where it expects STX
  // (0x02).
  fake_serial().incoming.push_back(0x55);
  bool ok = true;
  EXPECT_EQ(run(kCmdVersion, {}, &ok), "character error (0x55 instead of 0x02)\n");
  EXPECT_FALSE(ok);
}

TEST_F(FlasherLink, TimeoutMessagesCanBeSwitchedOff) {
  // The first SOH stays unanswered and the second gets its STX, so the two runs below time out at
  // different points: one waiting for STX, the other for the reply.
  logger_.soh_hook = [](uint64_t soh, SimAnswer& stx) {
    if (soh == 1) stx.bytes.clear();
    return soh != 1;
  };
  logger_.answer_hook = [](uint64_t, SimAnswer&, SimAnswer& reply) { reply.bytes.clear(); };
  // Lasts until the link is opened again, so SetUp restores the messages for the next test.
  set_timeout_messages(false);
  bool ok = true;
  EXPECT_EQ(run(kCmdVersion, {}, &ok), "");
  EXPECT_FALSE(ok);
  // The reply's own time-out is always told.
  EXPECT_EQ(run(kCmdVersion, {}, &ok), "receiver timeout\n");
}

TEST_F(FlasherLink, EscEndsTheWait) {
  logger_.answer_hook = [](uint64_t, SimAnswer&, SimAnswer& reply) { reply.bytes.clear(); };
  // The x ahead of ESC shows that another key does not end the wait.
  keys_.keys = {'x', kKeyEsc};
  bool ok = true;
  EXPECT_EQ(run(kCmdVersion, {}, &ok), "user break\n");
  EXPECT_FALSE(ok);
}

TEST(FlasherSettings, ValuesInRangeAreTakenAndShown) {
  // Variables already set where the tests run would otherwise add lines to the output and change
  // the defaults checked below.
  clear_link_environment();
  // Hexadecimal is accepted and shown in decimal. The port number has no unit, which leaves a
  // blank at the end of its line.
  setenv("QX_COM", "0x2", 1);
  setenv("QX_MAXRATE", "230400", 1);
  setenv("QX_BAUDRATE", "300", 1);  // below 600: default, silently
  setenv("QX_TCMDRSP", "-1", 1);    // a huge unsigned number: default
  setenv("QX_TBYTBYT", "0144", 1);  // octal 100
  testing::internal::CaptureStdout();
  LinkSettings s = flasher_settings_from_environment();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "QX_COM = 2 \nQX_MAXRATE = 230400 Baud\nQX_TBYTBYT = 100 ms\n");
  clear_link_environment();
  EXPECT_EQ(s.port, 2u);
  EXPECT_EQ(s.baudrate, 9600u);
  EXPECT_EQ(s.tcmdrsp, 10000u);
  EXPECT_EQ(s.tbytbyt, 100u);
  // A maxrate of 230400 halves the port's rate, 9600 to 4800 and 115200 to 57600; with the default
  // maxrate 9600 stays 9600.
  EXPECT_EQ(link_port_baud(s.baudrate, s.maxrate), 4800u);
  EXPECT_EQ(link_port_baud(115200, s.maxrate), 57600u);
  const LinkSettings d = default_link_settings();
  EXPECT_EQ(link_port_baud(d.baudrate, d.maxrate), 9600u);
}

TEST(FatDateTime, PacksLocalDateAndTime) {
  std::tm t{};
  // tm_year counts from 1900, so this is 101, and 101 - 80 gives the 21 in the date word.
  t.tm_year = 2001 - 1900;
  t.tm_mon = 11;
  t.tm_mday = 24;
  t.tm_hour = 14;
  t.tm_min = 5;
  t.tm_sec = 9;
  uint8_t word[4];
  put_fat_date_time(t, word);
  // date (21 << 9) | (12 << 5) | 24 = 0x2B98; time (14 << 11) | (5 << 5) | 4 = 0x70A4
  EXPECT_EQ(Bytes(word, word + 4), (Bytes{0x98, 0x2B, 0xA4, 0x70}));
}

TEST(FlasherNames, SourceNameIsCutTo15Characters) {
  char name[16];
  flasher_source_name(nullptr, name);
  EXPECT_STREQ(name, "CARDHOST.FW");
  // Of these 20 letters p to t are dropped; the 15 kept and the zero byte fill the 16 bytes
  // exactly.
  flasher_source_name("abcdefghijklmnopqrst", name);
  EXPECT_STREQ(name, "abcdefghijklmno");
}

}  // namespace
