// Sector writes through the logger back end are read back: a write frame
// that the logger took with wrong data (two equal changes pass the frame's
// exclusive-or check) is written again, and a write that never sticks fails.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cardaccess/card_access.h"
#include "cardaccess/logger_link.h"
#include "cardaccess/logger_test_peer.h"
#include "runtime/capture_port_testing.h"
#include "runtime/operation.h"
#include "runtime/options.h"

namespace {

using Bytes = std::vector<uint8_t>;

uint32_t frame_sector(const Bytes& request) {
  return uint32_t(request[6]) | uint32_t(request[7]) << 8 | uint32_t(request[8]) << 16 | uint32_t(request[9]) << 24;
}

// A card in a logger whose first `damaged_writes` sector writes store data
// that differs from the frame in two bytes changed alike, as a frame damaged
// on the line that still passed its check would.
struct StoringLogger {
  int damaged_writes = 0;
  int failing_reads = 0;  // read replies with a failing status
  std::map<uint32_t, Bytes> card;
  std::string commands;  // 'W' and 'R' in the order they came

  PeerReply answer(const Bytes& request) {
    PeerReply r;
    const uint32_t sector = frame_sector(request);
    if (request[3] == kCmdWriteSector) {
      commands += 'W';
      Bytes data(request.begin() + 10, request.begin() + 10 + 512);
      if (damaged_writes > 0) {
        --damaged_writes;
        data[200] ^= 0x21;
        data[301] ^= 0x21;
      }
      card[sector] = data;
    } else if (request[3] == kCmdReadSector) {
      commands += 'R';
      if (failing_reads > 0) {
        --failing_reads;
        r.status = 4;
        return r;
      }
      r.data = card.count(sector) ? card[sector] : Bytes(512, 0);
    }
    return r;
  }
};

class LoggerWrite : public LinkTest {
 protected:
  OperationScope scope_;
  CapturePort capture_;
};

TEST_F(LoggerWrite, EveryWriteIsReadBackAndWrittenAgainUntilItSticks) {
  struct Case {
    int damaged_writes;
    int failing_reads;
    bool written;
    std::string commands;
    std::vector<std::string> errors;
  };
  const std::string verify = "verify error at sector 7";
  const std::vector<Case> cases = {
      {0, 0, true, "WR", {}},
      {1, 0, true, "WRWR", {verify}},
      {2, 0, true, "WRWRWR", {verify, verify}},
      // The card never holds what was sent: the write fails.
      {3, 0, false, "WRWRWR", {verify, verify, verify}},
      // A read-back that cannot be made fails the write, too.
      {0, kCommandAttempts, false, "W" + std::string(kCommandAttempts, 'R'),
       std::vector<std::string>(kCommandAttempts, "command error 4")},
  };
  Bytes sector(512);
  for (size_t i = 0; i < sector.size(); ++i) sector[i] = uint8_t(i * 13 + 5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.commands);
    reset_logger_link();
    capture_.errors.clear();
    StoringLogger logger;
    logger.damaged_writes = c.damaged_writes;
    logger.failing_reads = c.failing_reads;
    TestPeer peer([&](const Bytes& r) { return logger.answer(r); });
    ASSERT_TRUE(link_open());
    EXPECT_EQ(kLoggerBackend.write(sector.data(), 7), c.written);
    EXPECT_EQ(logger.commands, c.commands);
    EXPECT_EQ(capture_.errors, c.errors);
    if (c.written) {
      EXPECT_EQ(logger.card[7], sector);
    }
    // The read-back asks for the sector just written.
    for (const Bytes& request : peer.requests) EXPECT_EQ(frame_sector(request), 7u);
  }
}

}  // namespace
