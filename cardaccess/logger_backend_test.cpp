// The logger back end's open against a scripted logger on the fake device.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cardaccess/card_access.h"
#include "cardaccess/card_test_support.h"
#include "cardaccess/logger_link.h"
#include "cardaccess/logger_test_peer.h"
#include "runtime/capture_port_testing.h"
#include "runtime/log.h"
#include "runtime/operation.h"
#include "runtime/options.h"

namespace {

using Bytes = std::vector<uint8_t>;

// ATA strings keep the first character of each pair in the high byte.
void put_ata_string(Bytes& identify, int first_word, int words, const char* text) {
  std::string padded(text);
  padded.resize(size_t(words) * 2, ' ');
  for (int i = 0; i < words * 2; i += 2) {
    identify[size_t(first_word) * 2 + i] = uint8_t(padded[size_t(i) + 1]);
    identify[size_t(first_word) * 2 + i + 1] = uint8_t(padded[size_t(i)]);
  }
}

struct FakeLogger {
  Bytes version = {'Q', 'X', ' ', 'V', '2', '.', '3', '0', 0};
  uint8_t flags = 0;
  uint32_t sectors = 62720;
  int silent_tries = 0;  // version queries not answered before this many tries
  std::vector<uint8_t> commands;

  PeerReply answer(const Bytes& request) {
    commands.push_back(request[3]);
    PeerReply r;
    switch (request[3]) {
      case kCmdVersion:
        r.data = version;
        break;
      case kCmdCardFlags:
        r.data = {flags};
        break;
      case kCmdIdentify: {
        r.data.assign(512, 0);
        put_ata_string(r.data, 10, 10, "  SN0042");
        put_ata_string(r.data, 23, 4, "FW1.0");
        put_ata_string(r.data, 27, 20, "QUORVEX FLASH");
        break;
      }
      case kCmdCapacity:
        r.data = {uint8_t(sectors), uint8_t(sectors >> 8), uint8_t(sectors >> 16), uint8_t(sectors >> 24)};
        break;
      default:
        break;
    }
    return r;
  }
};

class LoggerBackend : public LinkTest {
 protected:
  void SetUp() override {
    LinkTest::SetUp();
    ASSERT_TRUE(log_open(log_path_.c_str()));
    tool_options().prompt = 0;
  }
  std::vector<std::string> log() {
    log_close();
    return log_messages(log_path_);
  }

  ScratchDir dir_;
  std::string log_path_ = dir_.file("backend.log");
  OperationScope scope_;
  CapturePort capture_;
  FakeLogger logger_;
};

TEST_F(LoggerBackend, OpenChecksTheCardAndReportsIt) {
  TestPeer peer([&](const Bytes& r) { return logger_.answer(r); });
  tool_options().cardsize = 1000;
  ASSERT_TRUE(kLoggerBackend.open());
  EXPECT_EQ(card_capacity(), 1000u);
  EXPECT_EQ(logger_.commands, (Bytes{kCmdVersion, kCmdSelectSlot, kCmdCardFlags, kCmdIdentify, kCmdCapacity}));
  // Slot commands carry the slot byte.
  EXPECT_EQ(peer.requests[1], (Bytes{0x05, 0x00, 0x02, 0x11, 0x00, 0x16}));
  EXPECT_EQ(log(), (std::vector<std::string>{"open logfile", "QX_TSOHSTX = 100 ms", "QX_TCMDACK = 100 ms",
                                             "QX_TCMDRSP = 500 ms", "QX_TBYTBYT = 100 ms", "QX V2.30",
                                             "QUORVEX FLASH FW1.0 (#SN0042)",
                                             "capacity 62720 sectors (approx. 30.6 MB)",
                                             "used capacity 1000 sectors", "close logfile"}));
  EXPECT_TRUE(capture_.errors.empty());
  EXPECT_TRUE(capture_.plain.empty());
  EXPECT_TRUE(kLoggerBackend.close());
}

TEST_F(LoggerBackend, OpenRefusesCardsAndSlots) {
  struct Case {
    uint8_t flags;
    uint16_t slot;
    const char* error;
    size_t commands;  // how far the open got
  };
  const Case cases[] = {
      {kCardNotSupported, 0, "card not supported", 3},
      {kCardWriteProtected, 0, "card is write-protected", 3},
      {kCardNotSupported | kCardWriteProtected, 0, "card not supported", 3},
      {0, 1, "slot 1 not available", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    reset_logger_link();
    short_link_times();
    capture_.errors.clear();
    logger_.commands.clear();
    logger_.flags = c.flags;
    tool_options().slot = c.slot;
    TestPeer peer([&](const Bytes& r) { return logger_.answer(r); });
    EXPECT_FALSE(kLoggerBackend.open());
    EXPECT_EQ(capture_.errors, (std::vector<std::string>{c.error}));
    EXPECT_EQ(logger_.commands.size(), c.commands);
  }
  // The version text was logged before the slot was refused.
  std::vector<std::string> lines = log();
  auto slot = std::find(lines.begin(), lines.end(), "ERROR: slot 1 not available");
  ASSERT_NE(slot, lines.end());
  EXPECT_TRUE(std::find(lines.begin(), slot, "QX V2.30") != slot);
}

TEST_F(LoggerBackend, StartupTriesAreQuietAndAskForTheCardAgain) {
  // Answers only from the 3rd try: two tries of 10 silent attempts.
  TestPeer peer([&](const Bytes& r) { return logger_.answer(r); });
  peer.stx_answer = -1;
  peer.stx_answer_times = 2 * kCommandAttempts;
  ASSERT_TRUE(kLoggerBackend.open());
  EXPECT_EQ(peer.sohs, 2 * kCommandAttempts + 5);
  // prompt 0: nothing before the first try, one request before each other.
  EXPECT_EQ(capture_.plain, "remove memorycard and insert it again\nremove memorycard and insert it again\n");
  EXPECT_TRUE(capture_.errors.empty());
  std::vector<std::string> lines = log();
  EXPECT_TRUE(std::none_of(lines.begin(), lines.end(), [](const std::string& l) { return l.find("ERROR") != std::string::npos; }));
  EXPECT_FALSE(quiet());
}

TEST_F(LoggerBackend, PromptWaitsForEnterAndEscapeIsAUserBreak) {
  struct Case {
    std::vector<int> keys;
    bool opens;
  };
  const Case cases[] = {{{'x', kKeyEsc}, false}, {{'a', kKeyReturn}, true}, {{}, false}};
  static std::vector<int> keys;
  static const UserPort port = {
      [](const char* text) { CapturePort::current()->errors.push_back(text); },
      [](const char*, va_list) {},
      [](char) {},
      [](int* code) {
        if (keys.empty()) return false;
        *code = keys.front();
        keys.erase(keys.begin());
        return true;
      },
      [] { return keys.empty(); },  // no key left: standard input has ended
      [](const char* text) { CapturePort::current()->plain += text; },
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.opens);
    reset_logger_link();
    short_link_times();
    capture_.errors.clear();
    capture_.plain.clear();
    logger_.commands.clear();
    keys = c.keys;
    set_user_port(&port);
    tool_options().prompt = 1;
    TestPeer peer([&](const Bytes& r) { return logger_.answer(r); });
    EXPECT_EQ(kLoggerBackend.open(), c.opens);
    set_user_port(&CapturePort::port());
    EXPECT_EQ(capture_.plain, "remove memorycard and insert it again, then press ENTER\n");
    if (c.opens) {
      EXPECT_TRUE(capture_.errors.empty());
    } else {
      EXPECT_EQ(capture_.errors, (std::vector<std::string>{"user break"}));
      EXPECT_TRUE(logger_.commands.empty());
    }
    EXPECT_FALSE(quiet());
  }
}

TEST_F(LoggerBackend, VersionTextWithoutTerminatorEndsWithTheReply) {
  logger_.version = {'V', '9'};
  TestPeer peer([&](const Bytes& r) { return logger_.answer(r); });
  ASSERT_TRUE(kLoggerBackend.open());
  std::vector<std::string> lines = log();
  EXPECT_TRUE(std::find(lines.begin(), lines.end(), "V9") != lines.end());
}

TEST_F(LoggerBackend, OpenFailsWhenACheckCommandFails) {
  // The capacity query fails for good: the open fails after its attempts.
  TestPeer peer([&](const Bytes& r) {
    PeerReply reply = logger_.answer(r);
    if (r[3] == kCmdCapacity) reply.status = 4;
    return reply;
  });
  EXPECT_FALSE(kLoggerBackend.open());
  EXPECT_EQ(capture_.errors, std::vector<std::string>(kCommandAttempts, "command error 4"));
}

}  // namespace
