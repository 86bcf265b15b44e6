// A reading that the user stops (ESC, or Cancel in the desktop front end)
// ends on "user break": the failed read that the break cut short adds no
// line of its own, in the window nor in the log.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cardaccess/card_access_testing.h"
#include "cardaccess/logger_link_testing.h"
#include "harvest/harvest_main.h"
#include "runtime/entry_call_testing.h"
#include "runtime/log.h"
#include "runtime/user_port_fake.h"
#include "sim/cardwriter/card_writer.h"
#include "sim/cardwriter/sector_sink.h"
#include "sim/logger/logger_peer_testing.h"
#include "tests/support/temp_dir.h"

namespace {

int run_harvest(std::vector<std::string> args) { return call_entry_as_front_end(harvest_main, std::move(args)); }

class UserBreak : public LinkTest {
 protected:
  // A card of 200 sectors with a recording over about 90 of them.
  void record(LoggerPeer& peer) {
    std::string error;
    auto sink = cardwriter::ImageFileSink::open("/proc/self/fd/" + std::to_string(peer.logger.card.fd), &error);
    ASSERT_TRUE(sink) << error;
    cardwriter::CardPlan plan;
    plan.sectors = 200;
    ASSERT_TRUE(cardwriter::prepare_card(*sink, plan, &error)) << error;
    cardwriter::CardWriter writer(*sink);
    ASSERT_TRUE(writer.open());
    for (int i = 0; i < 150; ++i) ASSERT_TRUE(writer.append_data(std::string(300, 'x')));
    ASSERT_TRUE(writer.finish());
  }
  // ESC while the logger takes its time over the read of `sector`; as the
  // ports do, every later poll reports it again.
  void esc_at_read_of(LoggerPeer& peer, uint32_t sector) {
    peer.reply_hook = [this, sector](uint64_t number, const LoggerPeer::Bytes& request, SimReply&) {
      if (request[3] == 0x0C && get_u32(request.data() + 6) == sector && slow_ == 0) {
        slow_ = number;
        port_.keys.assign(100000, kKeyEsc);
      }
    };
    peer.answer_hook = [this](uint64_t number, SimAnswer&, SimAnswer& reply) {
      if (number == slow_) reply.delay_us = 200000;
    };
  }
  uint64_t slow_ = 0;

  TempDir dir_;
  FakeUserPort port_;
};

TEST_F(UserBreak, EscDuringASectorReadEndsOnUserBreak) {
  struct Case {
    const char* name;
    uint32_t sector;  // read by the scan, by the header check, or by the comment step
    std::vector<std::string> extra;
  } cases[] = {
      {"scan", 40, {}},
      {"scan under errorignore", 40, {"errorignore=1"}},
      {"master sector", 1, {}},
      {"comment sector", 2, {"commentoutput=" + dir_.file("comment.txt")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoggerPeer peer(200);
    record(peer);
    slow_ = 0;
    esc_at_read_of(peer, c.sector);
    port_.errors.clear();
    const std::string log = dir_.file(std::string(c.name) + ".log");
    std::vector<std::string> args = {"driver=****CARDHOST", "prompt=0", "logfile=" + log,
                                     "recordoutput=" + dir_.file("records.dat")};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    EXPECT_EQ(run_harvest(args), 1);
    ASSERT_FALSE(port_.errors.empty());
    EXPECT_EQ(port_.errors.back(), "user break");
    EXPECT_EQ(std::count(port_.errors.begin(), port_.errors.end(), "user break"), 1)
        << port_.errors.front() << " ... " << port_.errors.back();
    const std::vector<std::string> lines = log_messages(log);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "ERROR: user break");
    EXPECT_EQ(lines.back(), "close logfile");
  }
}

}  // namespace
