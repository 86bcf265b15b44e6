// The logger link against the logger emulator's engine on the fake serial
// device.
#include "cardaccess/logger_link.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cardaccess/card_access.h"
#include "cardaccess/card_access_testing.h"
#include "cardaccess/logger_link_testing.h"
#include "runtime/log.h"
#include "runtime/operation.h"
#include "runtime/user_port_fake.h"
#include "sim/logger/logger_peer_testing.h"

namespace {

using Bytes = std::vector<uint8_t>;

class LoggerLink : public LinkTest {
 protected:
  // Opens the log of the test's operation.
  void open_log() { ASSERT_TRUE(log_open(log_path_.c_str())); }
  std::vector<std::string> log() {
    log_close();
    return log_messages(log_path_);
  }
  static bool has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  ScratchDir dir_;
  std::string log_path_ = dir_.file("link.log");
  OperationScope scope_;
  FakeUserPort capture_;
};

TEST_F(LoggerLink, WorkedFramesByteForByte) {
  // Sector numbers of three different bytes show their order on the wire.
  constexpr uint32_t kFar = 0x00030201;
  LoggerPeer peer(kFar + 1);
  Bytes sector(512);
  for (size_t i = 0; i < sector.size(); ++i) sector[i] = uint8_t(i * 3 + 1);
  peer.put_sector(5, sector);
  ASSERT_TRUE(link_open());
  const uint8_t version = kCmdVersion;
  ASSERT_TRUE(link_command(4, &version));
  const uint8_t capacity[2] = {kCmdCapacity, 0};
  ASSERT_TRUE(link_command(5, capacity));
  uint8_t buffer[512] = {};
  ASSERT_TRUE(kLoggerBackend.read(buffer, 5));
  ASSERT_EQ(peer.requests().size(), 3u);
  EXPECT_EQ(peer.requests()[0], (Bytes{0x04, 0x00, 0x01, 0x02, 0x07}));
  EXPECT_EQ(peer.requests()[1], (Bytes{0x05, 0x00, 0x02, 0x0B, 0x00, 0x0C}));
  EXPECT_EQ(peer.requests()[2], (Bytes{0x0A, 0x00, 0x03, 0x0C, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00}));
  EXPECT_TRUE(std::equal(sector.begin(), sector.end(), buffer));
  // Each request went out behind one SOH.
  EXPECT_EQ(fake_serial().written[0], kSoh);
  EXPECT_EQ(peer.sohs(), 3u);

  // The sector write: length 522, code, slot, zero, sector, data, check.
  // The write is read back: the write frame is the one before last.
  ASSERT_TRUE(kLoggerBackend.write(sector.data(), kFar));
  ASSERT_EQ(peer.requests().size(), 5u);
  EXPECT_EQ(peer.requests().back()[3], kCmdReadSector);
  const Bytes& w = peer.requests()[3];
  ASSERT_EQ(w.size(), 523u);
  EXPECT_EQ(Bytes(w.begin(), w.begin() + 10), (Bytes{0x0A, 0x02, 0x04, 0x0D, 0x00, 0x00, 0x01, 0x02, 0x03, 0x00}));
  EXPECT_TRUE(std::equal(sector.begin(), sector.end(), w.begin() + 10));
  uint8_t check = 0;
  for (uint8_t b : w) check ^= b;
  EXPECT_EQ(check, 0);
  EXPECT_EQ(peer.sector(kFar), sector);
  EXPECT_TRUE(capture_.errors.empty());
}

TEST_F(LoggerLink, SequenceNumberFollowsTheReplyAndWraps) {
  // A logger that answers the first request with sequence 0xFE and then
  // always with 0xFF: the PC counts on from the reply's number.
  LoggerPeer peer;
  peer.answer_hook = [](uint64_t n, SimAnswer&, SimAnswer& reply) {
    reply.bytes[2] = n == 1 ? 0xFE : 0xFF;
    seal_frame(reply.bytes.data(), reply.bytes.size());
  };
  ASSERT_TRUE(link_open());
  const uint8_t version = kCmdVersion;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(link_command(4, &version));
  Bytes seen;
  for (const Bytes& request : peer.requests()) seen.push_back(request[2]);
  EXPECT_EQ(seen, (Bytes{0x01, 0xFF, 0x00}));
}

TEST_F(LoggerLink, SettingsFromTheEnvironment) {
  struct Case {
    const char* variable;
    const char* value;
    uint32_t LinkSettings::*field;
    uint32_t expected;
    const char* logged;  // nullptr: no line
  };
  const Case cases[] = {
      {"QX_BAUDRATE", "19200", &LinkSettings::baudrate, 19200, "QX_BAUDRATE = 19200 Baud"},
      {"QX_BAUDRATE", "300", &LinkSettings::baudrate, 9600, nullptr},
      {"QX_BAUDRATE", "500001", &LinkSettings::baudrate, 9600, nullptr},
      {"QX_BAUDRATE", "junk", &LinkSettings::baudrate, 9600, nullptr},
      {"QX_COM", "0x3", &LinkSettings::port, 3, "QX_COM = 3 "},
      {"QX_COM", "-1", &LinkSettings::port, 1, nullptr},
      {"QX_COM", "010", &LinkSettings::port, 8, "QX_COM = 8 "},
      {"QX_COM", "10", &LinkSettings::port, 1, nullptr},
      // 4294967297 does not fit 32 bits: strtol saturates, out of range.
      {"QX_COM", "4294967297", &LinkSettings::port, 1, nullptr},
      {"QX_TCMDRSP", "499", &LinkSettings::tcmdrsp, 10000, nullptr},
      {"QX_TCMDRSP", "30000", &LinkSettings::tcmdrsp, 30000, "QX_TCMDRSP = 30000 ms"},
      {"QX_MAXRATE", "230400", &LinkSettings::maxrate, 230400, "QX_MAXRATE = 230400 Baud"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.variable) + "=" + c.value);
    reset_logger_link();
    clear_link_environment();
    setenv(c.variable, c.value, 1);
    const std::string path = dir_.file(std::string(c.variable) + c.value + ".log");
    ASSERT_TRUE(log_open(path.c_str()));
    LoggerPeer peer;
    EXPECT_TRUE(link_open());
    log_close();
    EXPECT_EQ(link_settings().*c.field, c.expected);
    std::vector<std::string> lines = log_messages(path);
    // "open logfile", maybe the one setting line, "close logfile".
    if (c.logged) {
      EXPECT_EQ(lines, (std::vector<std::string>{"open logfile", c.logged, "close logfile"}));
    } else {
      EXPECT_EQ(lines, (std::vector<std::string>{"open logfile", "close logfile"}));
    }
  }
  // Defaults with nothing set.
  reset_logger_link();
  clear_link_environment();
  {
    LoggerPeer peer;
    ASSERT_TRUE(link_open());
    const LinkSettings& s = link_settings();
    EXPECT_EQ(s.port, 1u);
    EXPECT_EQ(s.maxrate, 115200u);
    EXPECT_EQ(s.baudrate, 9600u);
    EXPECT_EQ(s.tsohstx, 250u);
    EXPECT_EQ(s.tcmdack, 250u);
    EXPECT_EQ(s.tcmdrsp, 10000u);
    EXPECT_EQ(s.tbytbyt, 250u);
    EXPECT_EQ(fake_serial().baud, 9600u);
    EXPECT_EQ(fake_serial().format, "8N1");
  }
}

TEST_F(LoggerLink, PortBaudRateFollowsTheMaximumRate) {
  EXPECT_EQ(link_port_baud(115200, 230400), 57600u);
  EXPECT_EQ(link_port_baud(9600, 115200), 9600u);
  EXPECT_EQ(link_port_baud(500000, 500000), 115200u);
  EXPECT_EQ(link_port_baud(19200, 460800), 4800u);

  setenv("QX_MAXRATE", "230400", 1);
  setenv("QX_BAUDRATE", "115200", 1);
  LoggerPeer peer;
  ASSERT_TRUE(link_open());
  EXPECT_EQ(fake_serial().baud, 57600u);
}

TEST_F(LoggerLink, PresetPortSettingsAndSettingsKeptForTheProcess) {
  setenv("QX_COM", "5", 1);
  setenv("QX_BAUDRATE", "19200", 1);
  setenv("QX_TBYTBYT", "300", 1);
  logger_link_port_settings(2, 115200);
  open_log();
  {
    LoggerPeer peer;
    ASSERT_TRUE(link_open());
    EXPECT_EQ(fake_serial().path, "/dev/ttyS1");
    EXPECT_EQ(fake_serial().baud, 115200u);
  }
  std::vector<std::string> lines = log();
  EXPECT_FALSE(has(lines, "QX_COM = 5 "));
  EXPECT_FALSE(has(lines, "QX_BAUDRATE = 19200 Baud"));
  EXPECT_TRUE(has(lines, "QX_TBYTBYT = 300 ms"));

  // A later open in the same process reads nothing again.
  setenv("QX_TBYTBYT", "400", 1);
  logger_link_port_settings(0, 0);  // 0 leaves the settings alone
  LoggerPeer peer;
  ASSERT_TRUE(link_open());
  EXPECT_EQ(link_settings().tbytbyt, 300u);
  EXPECT_EQ(link_settings().port, 2u);
  EXPECT_EQ(link_settings().baudrate, 115200u);
}

TEST_F(LoggerLink, OpenFailureIsReported) {
  LoggerPeer peer;
  fake_serial().fail_open = true;
  setenv("QX_COM", "4", 1);
  EXPECT_FALSE(link_open());
  EXPECT_EQ(capture_.errors, (std::vector<std::string>{"error opening COM4: /dev/ttyS3: No such file or directory"}));
}

// Faults of one attempt, then a good reply: the retry recovers, and the
// messages of the failed attempt tell what went wrong.
TEST_F(LoggerLink, AFailedAttemptIsRetried) {
  struct Case {
    const char* name;
    std::function<void(LoggerPeer&)> fault;  // spoils the first attempt
    std::vector<std::string> messages;
  };
  const auto reply_fault = [](std::function<void(SimAnswer & ack, SimAnswer & reply)> spoil) {
    return [spoil](LoggerPeer& p) {
      p.answer_hook = [spoil](uint64_t n, SimAnswer& ack, SimAnswer& reply) {
        if (n == 1) spoil(ack, reply);
      };
    };
  };
  const std::vector<Case> cases = {
      {"bad check byte",
       reply_fault([](SimAnswer&, SimAnswer& r) { r.bytes.back() ^= 0x55; }),
       {"receiver checksum", "command error 0"}},
      {"failing status",
       [](LoggerPeer& p) {
         p.reply_hook = [](uint64_t n, const Bytes&, SimReply& r) {
           if (n == 1) r.status = 7;
         };
       },
       {"command error 7"}},
      // A failed request reports its wait only; no status to speak of.
      {"no ACK",
       reply_fault([](SimAnswer& ack, SimAnswer& r) {
         ack.bytes.clear();
         r.bytes.clear();
       }),
       {"timeout error (waiting for 0x06)"}},
      {"reply stops",
       reply_fault([](SimAnswer&, SimAnswer& r) {
         if (r.bytes.size() >= 2) r.bytes.resize(r.bytes.size() - 2);
       }),
       {"receiver timeout", "command error 0"}},
      // Two zero bytes pass the check byte but are no frame.
      {"frame shorter than its header",
       reply_fault([](SimAnswer&, SimAnswer& r) { r.bytes[0] = r.bytes[1] = 0; }),
       {"receiver checksum", "command error 0"}},
      {"no STX",
       [](LoggerPeer& p) {
         p.soh_hook = [](uint64_t soh, SimAnswer& stx) {
           if (soh != 1) return true;
           stx.bytes.clear();
           return false;
         };
       },
       {"timeout error (waiting for 0x02)"}},
      {"NAK for STX",
       [](LoggerPeer& p) {
         p.soh_hook = [](uint64_t soh, SimAnswer& stx) {
           if (soh != 1) return true;
           stx.bytes = {0x15};
           return false;
         };
       },
       {"character error (0x15 instead of 0x02)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    capture_.errors.clear();
    reset_logger_link();
    short_link_times();
    LoggerPeer peer;
    peer.logger.version = "V1";
    c.fault(peer);
    ASSERT_TRUE(link_open());
    const uint8_t version = kCmdVersion;
    EXPECT_TRUE(link_command(4, &version));
    EXPECT_EQ(capture_.errors, c.messages);
    EXPECT_EQ(peer.sohs(), 2u);
    EXPECT_STREQ(reinterpret_cast<const char*>(link_reply_data()), "V1");
  }
}

TEST_F(LoggerLink, StatusTenCountsAsSuccess) {
  LoggerPeer peer(64, logger_faults(&SimFaults::status10, "all"));
  ASSERT_TRUE(link_open());
  const uint8_t select[2] = {kCmdSelectSlot, 0};
  EXPECT_TRUE(link_command(5, select));
  EXPECT_EQ(peer.sohs(), 1u);
  EXPECT_TRUE(capture_.errors.empty());
}

TEST_F(LoggerLink, CommandFailsAfterTenAttempts) {
  LoggerPeer peer(64, logger_faults(&SimFaults::no_stx, "all"));
  ASSERT_TRUE(link_open());
  const uint8_t version = kCmdVersion;
  EXPECT_FALSE(link_command(4, &version));
  EXPECT_EQ(peer.sohs(), 10u);
  EXPECT_EQ(capture_.errors, std::vector<std::string>(10, "timeout error (waiting for 0x02)"));
}

// A silent logger is waited for in one sleep per wait, not in slices; a
// reply is read in a few pieces, not byte by byte.
TEST_F(LoggerLink, WaitsSleepUntilTheirDeadlineAndRepliesComeInPieces) {
  {
    LoggerPeer peer(64, logger_faults(&SimFaults::no_stx, "all"));
    ASSERT_TRUE(link_open());
    const int waits_before = fake_serial().waits;
    const uint8_t version = kCmdVersion;
    EXPECT_FALSE(link_command(4, &version));
    // No key can come (the capture's queue is empty): each STX wait sleeps
    // once, until just past its 100 ms.
    EXPECT_EQ(fake_serial().waits - waits_before, kCommandAttempts);
    EXPECT_EQ(capture_.errors, std::vector<std::string>(10, "timeout error (waiting for 0x02)"));
  }
  reset_logger_link();
  short_link_times();
  capture_.errors.clear();
  LoggerPeer peer;
  ASSERT_TRUE(link_open());
  uint8_t buffer[512] = {};
  const int reads_before = fake_serial().reads;
  ASSERT_TRUE(kLoggerBackend.read(buffer, 5));
  EXPECT_LT(fake_serial().reads - reads_before, 12);
}

TEST_F(LoggerLink, OverlongAndShortRepliesNeverCountAsData) {
  // A reply that announces more than the buffer holds.
  {
    LoggerPeer peer;
    peer.answer_hook = [](uint64_t, SimAnswer&, SimAnswer& reply) {
      reply.bytes = logger_reply_frame(reply.bytes[2], kStatusOk, Bytes(600, 0xAA));
    };
    ASSERT_TRUE(link_open());
    const uint8_t version = kCmdVersion;
    EXPECT_FALSE(link_command(4, &version));
    ASSERT_FALSE(capture_.errors.empty());
    EXPECT_EQ(capture_.errors[0], "receiver overflow");
    EXPECT_EQ(peer.sohs(), 10u);
  }
  // A successful status without the sector's data must not hand the caller
  // the bytes of an earlier reply.
  reset_logger_link();
  short_link_times();
  capture_.errors.clear();
  {
    LoggerPeer peer;
    peer.reply_hook = [](uint64_t n, const Bytes&, SimReply& reply) {
      if (n > 1) reply.size = 100;
    };
    ASSERT_TRUE(link_open());
    uint8_t buffer[512] = {};
    ASSERT_TRUE(kLoggerBackend.read(buffer, 1));
    EXPECT_FALSE(kLoggerBackend.read(buffer, 2));
    ASSERT_EQ(capture_.errors.size(), 20u);
    EXPECT_EQ(capture_.errors[0], "reply too short (100 bytes)");
    EXPECT_EQ(capture_.errors[1], "command error 0");
  }
}

TEST_F(LoggerLink, APortThatFailsItsWritesEndsTheCommandAtOnce) {
  LoggerPeer peer;
  ASSERT_TRUE(link_open());
  fake_serial().fail_writes = true;
  const uint8_t version = kCmdVersion;
  EXPECT_FALSE(link_command(4, &version));
  EXPECT_EQ(capture_.errors, std::vector<std::string>{"error writing COM1: /dev/ttyS0: Input/output error"});
  // The SOH of the first attempt was the only write tried, and the next
  // command fails without a word.
  EXPECT_EQ(fake_serial().writes, 1);
  EXPECT_FALSE(link_command(4, &version));
  EXPECT_EQ(capture_.errors.size(), 1u);
  EXPECT_EQ(fake_serial().writes, 1);
}

TEST_F(LoggerLink, EscapeEndsTheCommandAtOnce) {
  const uint8_t version = kCmdVersion;
  {
    // Two other keys, then ESC: the first attempt's wait for STX ends at its
    // third poll, and no further attempt is made.
    LoggerPeer peer(64, logger_faults(&SimFaults::no_stx, "all"));
    capture_.keys = {'a', 'a', kKeyEsc, kKeyEsc};
    ASSERT_TRUE(link_open());
    EXPECT_FALSE(link_command(4, &version));
    EXPECT_EQ(capture_.errors, std::vector<std::string>{"user break"});
    EXPECT_EQ(peer.sohs(), 1u);
    EXPECT_EQ(capture_.keys.size(), 1u);
  }
  // ESC while the reply is awaited: no "command error" follows either.
  capture_.errors.clear();
  LoggerPeer peer;
  peer.answer_hook = [](uint64_t, SimAnswer&, SimAnswer& reply) { reply.bytes.clear(); };
  capture_.keys = {'a', kKeyEsc};
  ASSERT_TRUE(link_open());
  EXPECT_FALSE(link_command(4, &version));
  EXPECT_EQ(capture_.errors, std::vector<std::string>{"user break"});
  EXPECT_EQ(peer.sohs(), 1u);
}

}  // namespace
