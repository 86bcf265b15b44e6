// The reading's progress count, as the ports get it: in sectors, from the
// start sector to the newest one, ending exactly at its total. Through the
// logger emulator's engine, on cards written the way the logger writes
// them, and through an image file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cardaccess/logger_link_testing.h"
#include "harvest/harvest_main.h"
#include "runtime/entry_call_testing.h"
#include "runtime/user_port_fake.h"
#include "sim/cardwriter/card_writer.h"
#include "sim/cardwriter/sector_sink.h"
#include "sim/logger/logger_peer_testing.h"
#include "tests/support/temp_dir.h"

namespace {

using cardwriter::CardPlan;
using cardwriter::CardWriter;
using cardwriter::ImageFileSink;

int run_harvest(std::vector<std::string> args) { return call_entry_as_front_end(harvest_main, std::move(args)); }

// Records `records` DATA records of 300 bytes on a prepared card at `path`;
// the sectors a reading of it takes apart, from its start to its newest
// sector. `wraps` says that the records overwrite the oldest ones of a
// ring.
uint64_t record_card(const std::string& path, uint32_t sectors, bool ring, int records, bool wraps = false) {
  std::string error;
  std::unique_ptr<ImageFileSink> sink = ImageFileSink::open(path, &error);
  EXPECT_TRUE(sink) << error;
  if (!sink) return 0;
  CardPlan plan;
  plan.sectors = sectors;
  plan.overwrite_old = ring;
  EXPECT_TRUE(cardwriter::prepare_card(*sink, plan, &error)) << error;
  CardWriter writer(*sink);
  EXPECT_TRUE(writer.open()) << writer.error();
  for (int i = 0; i < records; ++i) EXPECT_TRUE(writer.append_data(std::string(300, char('a' + i % 26))));
  EXPECT_TRUE(writer.finish()) << writer.error();
  const uint32_t first = writer.first_data();
  // A ring that has wrapped is read from the sector after the alternate
  // copy's place round to the newest state: all data sectors but one.
  return wraps ? sectors - first - 1 : writer.newest_sector() - first + 1;
}

// The counts from the first to the last: they start at 0 of a total that
// stays the same, never go back, and end exactly at the total.
void expect_counts_reach(const std::vector<FakeUserPort::Progress>& counts, uint64_t total) {
  ASSERT_FALSE(counts.empty());
  EXPECT_EQ(counts.front().done, 0u);
  uint64_t last = 0;
  int steps = 0;
  for (const FakeUserPort::Progress& p : counts) {
    EXPECT_EQ(p.total, total);
    EXPECT_EQ(p.unit, ProgressUnit::sectors);
    EXPECT_GE(p.done, last);
    if (p.done > last) ++steps;
    last = p.done;
  }
  EXPECT_EQ(counts.back().done, total);
  // The count follows the scan, sector by sector (not only its end).
  EXPECT_GT(uint64_t(steps), total / 2);
}

class HarvestProgress : public LinkTest {
 protected:
  TempDir dir_;
  FakeUserPort port_;
};

TEST_F(HarvestProgress, ThroughTheLoggerEndsAtItsTotal) {
  struct Case {
    const char* name;
    uint32_t sectors;
    bool ring;
    int records;
    bool wraps;
  } cases[] = {
      {"straight run", 200, false, 150, false},  // 92 of 198 data sectors
      {"wrapped ring", 60, true, 300, true},     // 183 sectors' worth on 58
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoggerPeer peer(c.sectors);
    const uint64_t total =
        record_card("/proc/self/fd/" + std::to_string(peer.logger.card.fd), c.sectors, c.ring, c.records, c.wraps);
    port_.progress.clear();
    ASSERT_EQ(run_harvest({"driver=****CARDHOST", "prompt=0", "recordoutput=" + dir_.file("records.dat")}), 0)
        << (port_.errors.empty() ? "" : port_.errors.back());
    expect_counts_reach(port_.progress, total);
  }
}

TEST_F(HarvestProgress, ThroughAnImageFileEndsAtItsTotal) {
  const std::string image = dir_.file("card.img");
  {
    std::string error;
    ASSERT_TRUE(ImageFileSink::create(image, 500, &error)) << error;
  }
  const uint64_t total = record_card(image, 500, false, 400);
  ASSERT_EQ(run_harvest({"driver=" + image, "prompt=0", "recordoutput=" + dir_.file("records.dat")}), 0);
  expect_counts_reach(port_.progress, total);

  // Without any scan (only the header records) no count is sent.
  port_.progress.clear();
  ASSERT_EQ(run_harvest({"driver=" + image, "prompt=0", "filter=init_only", "recordoutput=" + dir_.file("r.dat")}), 0);
  EXPECT_TRUE(port_.progress.empty());
}

}  // namespace
