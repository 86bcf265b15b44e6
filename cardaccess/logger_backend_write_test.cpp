// Sector writes through the logger back end are read back: a write frame
// that the logger took with wrong data (two equal changes pass the frame's
// exclusive-or check) is written again, which the log notes, and a write
// that never sticks fails with an error.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cardaccess/card_access.h"
#include "cardaccess/card_access_testing.h"
#include "cardaccess/logger_link.h"
#include "cardaccess/logger_link_testing.h"
#include "runtime/log.h"
#include "runtime/operation.h"
#include "runtime/options.h"
#include "runtime/user_port_fake.h"
#include "sim/logger/logger_peer_testing.h"

namespace {

using Bytes = std::vector<uint8_t>;

uint32_t frame_sector(const Bytes& request) { return get_u32(request.data() + kFrameHeader + kSectorNumberAt); }

class LoggerWrite : public LinkTest {
 protected:
  ScratchDir dir_;
  OperationScope scope_;
  FakeUserPort capture_;
};

TEST_F(LoggerWrite, EveryWriteIsReadBackAndWrittenAgainUntilItSticks) {
  struct Case {
    const char* damaged;  // requests whose sector data the logger takes changed
    const char* failing;  // requests answered with status 4
    bool written;
    std::string commands;
    std::vector<std::string> errors;
    int rewrites;  // log lines of differences that a rewrite mended
  };
  // Requests alternate: write 1, read-back 2, write 3, ...
  const std::vector<Case> cases = {
      {"", "", true, "WR", {}, 0},
      {"1", "", true, "WRWR", {}, 1},
      {"1,3", "", true, "WRWRWR", {}, 2},
      // The card never holds what was sent: the write fails.
      {"1,3,5", "", false, "WRWRWR", {"verify error at sector 7"}, 2},
      // A read-back that cannot be made fails the write, too.
      {"", "2-11", false, "W" + std::string(kCommandAttempts, 'R'),
       std::vector<std::string>(kCommandAttempts, "command error 4"), 0},
  };
  Bytes sector(512);
  for (size_t i = 0; i < sector.size(); ++i) sector[i] = uint8_t(i * 13 + 5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.commands);
    reset_logger_link();
    capture_.errors.clear();
    SimFaults faults;
    faults.xor_pass.parse(c.damaged);
    faults.fail_status.parse(c.failing);
    faults.fail_code = 4;
    LoggerPeer peer(64, faults);
    const std::string log = dir_.file(std::string(c.damaged) + c.failing + ".log");
    ASSERT_TRUE(log_open(log.c_str()));
    ASSERT_TRUE(link_open());
    EXPECT_EQ(kLoggerBackend.write(sector.data(), 7), c.written);
    log_close();
    const std::vector<std::string> lines = log_messages(log);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "verify error at sector 7, written again"), c.rewrites);
    std::string commands;
    for (uint8_t code : peer.commands()) commands += code == kCmdWriteSector ? 'W' : code == kCmdReadSector ? 'R' : '?';
    EXPECT_EQ(commands, c.commands);
    EXPECT_EQ(capture_.errors, c.errors);
    if (c.written) {
      EXPECT_EQ(peer.sector(7), sector);
    }
    // The read-back asks for the sector just written.
    for (const Bytes& request : peer.requests()) EXPECT_EQ(frame_sector(request), 7u);
  }
}

}  // namespace
