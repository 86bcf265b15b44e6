// The logger back end's open against the logger emulator's engine on the
// fake serial device.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cardaccess/card_access.h"
#include "cardaccess/card_access_testing.h"
#include "cardaccess/logger_link.h"
#include "cardaccess/logger_link_testing.h"
#include "runtime/clock.h"
#include "runtime/console_keys_fake.h"
#include "runtime/console_port.h"
#include "runtime/log.h"
#include "runtime/operation.h"
#include "runtime/options.h"
#include "runtime/user_port_fake.h"
#include "sim/logger/logger_peer_testing.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A logger whose card reports the identity and capacity below.
constexpr uint32_t kCardSectors = 62720;
// The time each start-up try takes at least.
constexpr uint64_t kTryPeriod = 1000;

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
  // The logger of these tests: its version text and its card's identity.
  static void make_logger(LoggerPeer& peer) {
    peer.logger.version = "QX V2.30";
    peer.logger.card.serial = "  SN0042";
    peer.logger.card.firmware = "FW1.0";
    peer.logger.card.model = "QUORVEX FLASH";
  }

  ScratchDir dir_;
  std::string log_path_ = dir_.file("backend.log");
  OperationScope scope_;
  FakeUserPort capture_;
};

TEST_F(LoggerBackend, OpenChecksTheCardAndReportsIt) {
  LoggerPeer peer(kCardSectors);
  make_logger(peer);
  tool_options().cardsize = 1000;
  ASSERT_TRUE(kLoggerBackend.open());
  EXPECT_EQ(card_capacity(), 1000u);
  EXPECT_EQ(peer.commands(), (Bytes{kCmdVersion, kCmdSelectSlot, kCmdCardFlags, kCmdIdentify, kCmdCapacity}));
  // Slot commands carry the slot byte.
  EXPECT_EQ(peer.requests()[1], (Bytes{0x05, 0x00, 0x02, 0x11, 0x00, 0x16}));
  EXPECT_EQ(log(), (std::vector<std::string>{
                       "open logfile", "QX_TSOHSTX = 100 ms", "QX_TCMDACK = 100 ms", "QX_TCMDRSP = 500 ms",
                       "QX_TBYTBYT = 100 ms", "QX V2.30", "QUORVEX FLASH FW1.0 (#SN0042)",
                       "capacity 62720 sectors (approx. 30.6 MB)", "used capacity 1000 sectors", "close logfile"}));
  EXPECT_TRUE(capture_.errors.empty());
  EXPECT_TRUE(capture_.plain.empty());
  EXPECT_TRUE(kLoggerBackend.close());
}

TEST_F(LoggerBackend, OpenRefusesCardsAndSlots) {
  struct Case {
    bool not_supported, write_protected;
    uint16_t slot;
    const char* error;
    size_t commands;  // how far the open got
  };
  const Case cases[] = {
      {true, false, 0, "card not supported", 3},
      {false, true, 0, "card is write-protected", 3},
      {true, true, 0, "card not supported", 3},
      {false, false, 1, "slot 1 not available", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    reset_logger_link();
    short_link_times();
    capture_.errors.clear();
    tool_options().slot = c.slot;
    LoggerPeer peer;
    make_logger(peer);
    peer.logger.card.not_supported = c.not_supported;
    peer.logger.card.write_protected = c.write_protected;
    EXPECT_FALSE(kLoggerBackend.open());
    EXPECT_EQ(capture_.errors, (std::vector<std::string>{c.error}));
    EXPECT_EQ(peer.commands().size(), c.commands);
  }
  // The version text was logged before the slot was refused.
  std::vector<std::string> lines = log();
  auto slot = std::find(lines.begin(), lines.end(), "ERROR: slot 1 not available");
  ASSERT_NE(slot, lines.end());
  EXPECT_TRUE(std::find(lines.begin(), slot, "QX V2.30") != slot);
}

TEST_F(LoggerBackend, StartupTriesAreQuietAndAskForTheCardAgain) {
  // Answers only from the 3rd try: two tries of 10 silent attempts.
  SimFaults faults;
  faults.version_from = 3;
  LoggerPeer peer(kCardSectors, faults);
  make_logger(peer);
  ASSERT_TRUE(kLoggerBackend.open());
  EXPECT_EQ(peer.sohs(), uint64_t(2 * kCommandAttempts + 5));
  // prompt 0: nothing before the first try, one request before each other.
  EXPECT_EQ(capture_.plain, "remove memorycard and insert it again\nremove memorycard and insert it again\n");
  EXPECT_TRUE(capture_.errors.empty());
  std::vector<std::string> lines = log();
  EXPECT_TRUE(std::none_of(lines.begin(), lines.end(),
                           [](const std::string& l) { return l.find("ERROR") != std::string::npos; }));
  EXPECT_FALSE(quiet());
}

TEST_F(LoggerBackend, PromptWaitsForEnterAndEscapeIsAUserBreak) {
  struct Case {
    std::vector<int> keys;  // the key source is exhausted after them
    bool opens;
  };
  const Case cases[] = {{{'x', kKeyEsc}, false}, {{'a', kKeyReturn}, true}, {{}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.opens);
    reset_logger_link();
    short_link_times();
    capture_.errors.clear();
    capture_.plain.clear();
    capture_.keys.assign(c.keys.begin(), c.keys.end());
    tool_options().prompt = 1;
    LoggerPeer peer;
    make_logger(peer);
    EXPECT_EQ(kLoggerBackend.open(), c.opens);
    EXPECT_EQ(capture_.plain, "remove memorycard and insert it again, then press ENTER\n");
    if (c.opens) {
      EXPECT_TRUE(capture_.errors.empty());
    } else {
      EXPECT_EQ(capture_.errors, (std::vector<std::string>{"user break"}));
      EXPECT_TRUE(peer.requests().empty());
    }
    EXPECT_FALSE(quiet());
  }
}

// The start-up tries are quiet, but ESC during one of them, or a port that
// fails, ends the open at once instead of after 16 tries of a second.
TEST_F(LoggerBackend, EscOrAFailingPortEndsTheStartupTriesAtOnce) {
  {
    // The console port, whose ESC stays: the try's wait takes it, and the
    // open then reports the user break that the quiet flag kept back.
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    console_port_set_output(out);
    console_port_reset();
    set_user_port(&console_user_port());
    fake_keys_install("\x1b", true);
    LoggerPeer peer(64, logger_faults(&SimFaults::no_stx, "all"));
    const uint64_t start = monotonic_ms();
    EXPECT_FALSE(kLoggerBackend.open());
    EXPECT_LT(monotonic_ms() - start, kTryPeriod);
    EXPECT_EQ(peer.sohs(), 1u);
    EXPECT_FALSE(quiet());
    fake_keys_remove();
    console_port_reset();
    console_port_set_output(nullptr);
    set_user_port(&FakeUserPort::port());
    fclose(out);
    EXPECT_EQ(std::string(text, size), "ERROR: user break\n");
    free(text);
  }
  reset_logger_link();
  short_link_times();
  LoggerPeer peer;
  fake_serial().fail_writes = true;
  const uint64_t start = monotonic_ms();
  EXPECT_FALSE(kLoggerBackend.open());
  EXPECT_LT(monotonic_ms() - start, kTryPeriod);
  EXPECT_EQ(capture_.errors, std::vector<std::string>{"error writing COM1: /dev/ttyS0: Input/output error"});
  EXPECT_EQ(fake_serial().writes, 1);
  EXPECT_FALSE(quiet());
}

// A try that fails fast (a logger that answers SOH with a wrong byte) waits
// out the rest of its second, and hears ESC in that time too.
TEST_F(LoggerBackend, EscEndsTheWaitBetweenStartupTries) {
  LoggerPeer peer;
  peer.soh_hook = [](uint64_t, SimAnswer& stx) {
    stx.bytes = {0x15};
    return false;  // and waits for the next SOH
  };
  capture_.keys.assign(100, 'x');  // polls that see no ESC yet
  capture_.keys.push_back(kKeyEsc);
  const uint64_t start = monotonic_ms();
  EXPECT_FALSE(kLoggerBackend.open());
  EXPECT_LT(monotonic_ms() - start, kTryPeriod / 2);
  EXPECT_EQ(peer.sohs(), 10u) << "one try of ten attempts";
  EXPECT_EQ(capture_.errors, std::vector<std::string>{"user break"});
  EXPECT_FALSE(quiet());
}

TEST_F(LoggerBackend, VersionTextWithoutTerminatorEndsWithTheReply) {
  LoggerPeer peer;
  make_logger(peer);
  peer.logger.version = "V9";
  peer.reply_hook = [](uint64_t, const Bytes& request, SimReply& reply) {
    if (request[3] == kCmdVersion) --reply.size;  // without its zero byte
  };
  ASSERT_TRUE(kLoggerBackend.open());
  std::vector<std::string> lines = log();
  EXPECT_TRUE(std::find(lines.begin(), lines.end(), "V9") != lines.end());
}

TEST_F(LoggerBackend, OpenFailsWhenACheckCommandFails) {
  // The capacity query fails for good: the open fails after its attempts.
  LoggerPeer peer;
  make_logger(peer);
  peer.reply_hook = [](uint64_t, const Bytes& request, SimReply& reply) {
    if (request[3] == kCmdCapacity) reply.status = 4;
  };
  EXPECT_FALSE(kLoggerBackend.open());
  EXPECT_EQ(capture_.errors, std::vector<std::string>(kCommandAttempts, "command error 4"));
}

}  // namespace
