#include "flasher/flasher_link.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "cardaccess/serial_fake.h"
#include "flasher/fat_date_time.h"
#include "flasher/flasher_main.h"
#include "flasher/flasher_settings.h"
#include "flasher/link_frame.h"
#include "runtime/console_keys_fake.h"
#include "runtime/console_port.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes reply_frame(uint8_t sequence, uint8_t status, const Bytes& data) {
  Bytes frame(4 + data.size());
  frame[2] = sequence;
  frame[3] = status;
  std::copy(data.begin(), data.end(), frame.begin() + 4);
  frame[0] = static_cast<uint8_t>(frame.size() & 0xFF);
  frame[1] = static_cast<uint8_t>(frame.size() >> 8);
  frame.push_back(frame_xor(frame.data(), frame.size()));
  return frame;
}

// A logger on the fake line: STX for every SOH, then ACK and the reply that
// `answer` gives for each complete request frame.
struct ScriptedLogger {
  std::vector<Bytes> requests;
  std::function<Bytes(const Bytes& request)> answer;
  bool answer_soh = true;
  Bytes in_frame;
  bool in_request = false;

  void take(uint8_t byte) {
    FakeSerial& line = fake_serial();
    if (!in_request) {
      if (byte == kSoh && answer_soh) {
        line.incoming.push_back(kStx);
        in_request = true;
        in_frame.clear();
      }
      return;
    }
    in_frame.push_back(byte);
    if (in_frame.size() >= 2 && in_frame.size() > frame_length_field(in_frame.data())) {
      in_request = false;
      requests.push_back(in_frame);
      line.incoming.push_back(kAck);
      if (answer) {
        Bytes reply = answer(in_frame);
        line.incoming.insert(line.incoming.end(), reply.begin(), reply.end());
      }
    }
  }
};

class FlasherLink : public testing::Test {
 protected:
  void SetUp() override {
    reset_fake_serial();
    fake_serial().on_write = [this](const uint8_t* p, size_t n) {
      for (size_t i = 0; i < n; ++i) logger.take(p[i]);
    };
    set_serial_device(&fake_serial_device());
    set_user_port(&console_user_port());
    fake_keys_install("", false);
    FlasherSettings s = flasher_default_settings();
    s.tsohstx = s.tcmdack = s.tcmdrsp = s.tbytbyt = 30;
    ASSERT_TRUE(flasher_link_open(s));
  }
  void TearDown() override {
    flasher_link_close();
    set_serial_device(nullptr);
    set_user_port(nullptr);
    fake_keys_remove();
  }

  // Runs one command and returns what it printed.
  std::string run(uint8_t code, const Bytes& params, bool* ok) {
    testing::internal::CaptureStdout();
    *ok = flasher_command(code, params.data(), params.size());
    return testing::internal::GetCapturedStdout();
  }

  ScriptedLogger logger;
};

TEST(LinkFrame, RequestFramesOfTheWire) {
  uint8_t frame[kRequestFrameMax];
  ASSERT_EQ(fill_request_frame(frame, 1, kCmdVersion, nullptr, 0), 5u);
  EXPECT_EQ(Bytes(frame, frame + 5), (Bytes{0x04, 0x00, 0x01, 0x02, 0x07}));

  const uint8_t read5[] = {0, 0, 5, 0, 0, 0};
  ASSERT_EQ(fill_request_frame(frame, 3, kCmdReadSector, read5, sizeof read5), 11u);
  EXPECT_EQ(Bytes(frame, frame + 11), (Bytes{0x0A, 0x00, 0x03, 0x0C, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00}));

  // 518 parameter bytes are the most one frame holds (L = 522).
  Bytes big(519, 0xAB);
  EXPECT_EQ(fill_request_frame(frame, 1, kCmdFileData, big.data(), 518), 523u);
  EXPECT_EQ(fill_request_frame(frame, 1, kCmdFileData, big.data(), 519), 0u);
}

TEST_F(FlasherLink, CommandSendsItsFrameAndKeepsTheReply) {
  logger.answer = [](const Bytes& req) { return reply_frame(req[2], 0, {'V', '2', '.', '1', 0, 'x'}); };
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
  logger.answer = [](const Bytes&) { return reply_frame(0x41, 0, {}); };
  run(kCmdCloseFile, {7}, &ok);
  run(kCmdTakeFirmware, {}, &ok);
  ASSERT_EQ(logger.requests.size(), 3u);
  EXPECT_EQ(logger.requests[1], (Bytes{0x05, 0x00, 0x02, 0x1A, 0x07, 0x05 ^ 0x02 ^ 0x1A ^ 0x07}));
  EXPECT_EQ(logger.requests[2][2], 0x42);
}

TEST_F(FlasherLink, FailuresPrintOneMessageAndTryOnce) {
  struct Case {
    const char* name;
    std::function<void(ScriptedLogger&)> setup;
    const char* expected;
  } cases[] = {
      {"status 10", [](ScriptedLogger& l) { l.answer = [](const Bytes& r) { return reply_frame(r[2], 10, {}); }; },
       "command error 10\n"},
      {"bad check byte",
       [](ScriptedLogger& l) {
         l.answer = [](const Bytes& r) {
           Bytes f = reply_frame(r[2], 0, {1, 2});
           f.back() ^= 0xFF;
           return f;
         };
       },
       "receiver checksum\n"},
      {"no reply", [](ScriptedLogger& l) { l.answer = nullptr; }, "receiver timeout\n"},
      // Two zero bytes pass the check byte but hold no status.
      {"no header", [](ScriptedLogger& l) { l.answer = [](const Bytes&) { return Bytes{0, 0}; }; },
       "receiver checksum\n"},
      {"no STX", [](ScriptedLogger& l) { l.answer_soh = false; }, "timeout error (waiting for 0x02)\n"},
      {"too long",
       [](ScriptedLogger& l) { l.answer = [](const Bytes& r) { return reply_frame(r[2], 0, Bytes(600, 0)); }; },
       "receiver overflow\n"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    logger = ScriptedLogger();
    fake_serial().incoming.clear();
    c.setup(logger);
    bool ok = true;
    EXPECT_EQ(run(kCmdVersion, {}, &ok), c.expected);
    EXPECT_FALSE(ok);
    EXPECT_LE(logger.requests.size(), 1u);
  }
}

TEST_F(FlasherLink, PendingByteIsNotReadAwayBeforeTheRequest) {
  logger.answer = [](const Bytes& r) { return reply_frame(r[2], 0, {}); };
  fake_serial().incoming.push_back(0x55);
  bool ok = true;
  EXPECT_EQ(run(kCmdVersion, {}, &ok), "character error (0x55 instead of 0x02)\n");
  EXPECT_FALSE(ok);
}

TEST_F(FlasherLink, TimeoutMessagesCanBeSwitchedOff) {
  logger.answer_soh = false;
  set_timeout_messages(false);
  bool ok = true;
  EXPECT_EQ(run(kCmdVersion, {}, &ok), "");
  EXPECT_FALSE(ok);
  // The reply's own time-out is always told.
  logger.answer_soh = true;
  logger.answer = nullptr;
  EXPECT_EQ(run(kCmdVersion, {}, &ok), "receiver timeout\n");
}

TEST_F(FlasherLink, EscEndsTheWait) {
  logger.answer = nullptr;
  fake_keys_install("x\x1b", false);
  bool ok = true;
  EXPECT_EQ(run(kCmdVersion, {}, &ok), "user break\n");
  EXPECT_FALSE(ok);
}

TEST(FlasherSettings, ValuesInRangeAreTakenAndShown) {
  const char* names[] = {"QX_COM", "QX_MAXRATE", "QX_BAUDRATE", "QX_TSOHSTX", "QX_TCMDACK", "QX_TCMDRSP", "QX_TBYTBYT"};
  for (const char* n : names) unsetenv(n);
  setenv("QX_COM", "0x2", 1);
  setenv("QX_MAXRATE", "230400", 1);
  setenv("QX_BAUDRATE", "300", 1);  // below 600: default, silently
  setenv("QX_TCMDRSP", "-1", 1);    // a huge unsigned number: default
  setenv("QX_TBYTBYT", "0144", 1);  // octal 100
  testing::internal::CaptureStdout();
  FlasherSettings s = flasher_settings_from_environment();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "QX_COM = 2 \nQX_MAXRATE = 230400 Baud\nQX_TBYTBYT = 100 ms\n");
  for (const char* n : names) unsetenv(n);
  EXPECT_EQ(s.com, 2u);
  EXPECT_EQ(s.baudrate, 9600u);
  EXPECT_EQ(s.tcmdrsp, 10000u);
  EXPECT_EQ(s.tbytbyt, 100u);
  EXPECT_EQ(flasher_port_baud(s), 4800u);
  s.baudrate = 115200;
  EXPECT_EQ(flasher_port_baud(s), 57600u);
  EXPECT_EQ(flasher_port_baud(flasher_default_settings()), 9600u);
}

TEST(FatDateTime, PacksLocalDateAndTime) {
  std::tm t{};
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
  flasher_source_name("abcdefghijklmnopqrst", name);
  EXPECT_STREQ(name, "abcdefghijklmno");
}

TEST(FlasherNames, MasterBootSectorNeedsBothMarks) {
  uint8_t sector[512] = {};
  EXPECT_FALSE(has_master_boot_sector(sector));
  sector[0] = 0xFA;
  EXPECT_FALSE(has_master_boot_sector(sector));
  sector[510] = 0x55;
  sector[511] = 0xAA;
  EXPECT_TRUE(has_master_boot_sector(sector));
  sector[0] = 0xEB;
  EXPECT_FALSE(has_master_boot_sector(sector));
}

}  // namespace
