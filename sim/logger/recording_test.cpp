#include "sim/logger/recording.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cardformat/record_format.h"
#include "sim/cardwriter/card_reader_testing.h"

namespace {

using cardwriter::CardPlan;
using cardwriter::decode;
using cardwriter::MemorySink;
using cardwriter::Rec;

// Microseconds in a millisecond: the engine's times are in microseconds, the card's time-out in
// milliseconds.
constexpr uint64_t kMs = 1000;

// Leaves out the CTRL records, so tests of the payload need not account for the init and start
// records.
std::vector<std::string> data_records(const MemorySink& card) {
  std::vector<std::string> out;
  for (const Rec& r : decode(card).records)
    if (r.type == kRecordData) out.emplace_back(r.data.begin(), r.data.end());
  return out;
}

std::string joined(const std::vector<std::string>& records) {
  std::string out;
  for (const std::string& r : records) out += r;
  return out;
}

// A prepared card in memory. The default time-out of 100 ms is the one the gap tests below
// calculate with.
struct Card {
  explicit Card(uint32_t sectors = 100, bool ring = false, bool outofmemory = false, uint16_t timeout = 100)
      : sink(sectors, 0x00) {
    CardPlan plan;
    plan.sectors = sectors;
    plan.overwrite_old = ring;
    plan.rts_outofmemory = outofmemory;
    plan.timeout = timeout;
    prepare_card(sink, plan);
  }
  MemorySink sink;
};

bool send(Recording& r, const std::string& bytes, uint64_t at_us) {
  return r.receive(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), at_us);
}

TEST(Recording, StartRecordFollowsTheInitRecord) {
  Card card;
  Recording recording(card.sink, 0x23);
  ASSERT_TRUE(recording.start()) << recording.error();
  const std::vector<Rec> expected = {{kRecordCtrl, {kCtrlInit}}, {kRecordCtrl, {kCtrlStart, 0x23}}};
  EXPECT_EQ(decode(card.sink).records, expected);
  EXPECT_EQ(recording.parameters().timeout, 100u);

  // A second session on the same card goes on after the first.
  ASSERT_TRUE(send(recording, "first", 0));
  ASSERT_TRUE(recording.finish());
  Recording again(card.sink, 0x24);
  ASSERT_TRUE(again.start());
  ASSERT_TRUE(send(again, "second", 0));
  ASSERT_TRUE(again.finish());
  const std::vector<Rec> both = {{kRecordCtrl, {kCtrlInit}},
                                 {kRecordCtrl, {kCtrlStart, 0x23}},
                                 {kRecordData, {'f', 'i', 'r', 's', 't'}},
                                 {kRecordCtrl, {kCtrlStart, 0x24}},
                                 {kRecordData, {'s', 'e', 'c', 'o', 'n', 'd'}}};
  EXPECT_EQ(decode(card.sink).records, both);
}

// Records end when the gap before a byte exceeds the time-out (100 ms), at
// 500 bytes, and when the time-out runs out with no further byte.
TEST(Recording, CutsRecordsByGapAndLength) {
  struct Piece {
    std::string bytes;
    uint64_t at_us;
  };
  struct Case {
    const char* name;
    std::vector<Piece> pieces;
    std::vector<std::string> records;
  } cases[] = {
      {"gap of exactly the time-out", {{"ab", 0}, {"c", 100 * kMs}, {"d", 200 * kMs}}, {"abcd"}},
      {"gap just above it", {{"ab", 0}, {"c", 100 * kMs + 1}, {"d", 150 * kMs}}, {"ab", "cd"}},
      {"500 bytes",
       {{std::string(1203, 'x'), 0}},
       {std::string(500, 'x'), std::string(500, 'x'), std::string(203, 'x')}},
      {"500 then a gap", {{std::string(500, 'y'), 0}, {"z", 500 * kMs}}, {std::string(500, 'y'), "z"}},
  };
  for (const Case& c : cases) {
    Card card;
    Recording recording(card.sink);
    ASSERT_TRUE(recording.start());
    for (const Piece& p : c.pieces) ASSERT_TRUE(send(recording, p.bytes, p.at_us)) << c.name;
    ASSERT_TRUE(recording.finish());
    EXPECT_EQ(data_records(card.sink), c.records) << c.name;
  }
}

TEST(Recording, TimeOutEndsTheRecordWithoutFurtherBytes) {
  Card card;
  Recording recording(card.sink);
  ASSERT_TRUE(recording.start());
  EXPECT_EQ(recording.next_event_us(), UINT64_MAX);
  ASSERT_TRUE(send(recording, "held", 1000 * kMs));
  // The time-out must be exceeded, so the event lies one microsecond after 1000 ms + 100 ms, at
  // 1,100,001 us.
  EXPECT_EQ(recording.next_event_us(), 1100 * kMs + 1);
  ASSERT_TRUE(recording.advance(1100 * kMs));
  EXPECT_TRUE(data_records(card.sink).empty());  // still held
  ASSERT_TRUE(recording.advance(1100 * kMs + 1));
  EXPECT_EQ(data_records(card.sink), std::vector<std::string>{"held"});
  EXPECT_EQ(recording.next_event_us(), UINT64_MAX);
}

// Whatever the engine holds when it is stopped reaches the card, and the
// newest sector's own place holds its final state.
TEST(Recording, FinishWritesWhatItHolds) {
  Card card;
  Recording recording(card.sink);
  ASSERT_TRUE(recording.start());
  std::string sent;
  // Lines come 200 ms apart, twice the time-out, so each send ends the record of the line before
  // it. The longest line has 212 bytes, well below 500, which makes it one record per line.
  for (int i = 0; i < 30; ++i) {
    const std::string line = "line " + std::to_string(i) + std::string(size_t(i * 7), '.') + "\r\n";
    ASSERT_TRUE(send(recording, line, uint64_t(i) * 200 * kMs));
    sent += line;
  }
  EXPECT_NE(joined(data_records(card.sink)), sent);  // the last line is held
  ASSERT_TRUE(recording.finish());
  EXPECT_EQ(joined(data_records(card.sink)), sent);
  EXPECT_EQ(data_records(card.sink).size(), 30u);
  const uint32_t newest = recording.writer().newest_sector();
  const uint8_t* own = card.sink.sector(newest);
  // The sum over a whole sector, its stored checksum included, comes to zero when the sector is
  // intact.
  EXPECT_EQ(sector_checksum(own), 0);
  EXPECT_EQ(get_u32(own + kHeaderSequenceOffset), recording.writer().newest_sequence());
  // Its state: the free slot at the writer's fill level.
  EXPECT_EQ(own[kRecordAreaOffset + recording.writer().newest_fill() + 2], kRecordFree);
  // Equal counts show that nothing was dropped; the bytes held until the stop are counted as
  // recorded too.
  EXPECT_EQ(recording.counters().received, sent.size());
  EXPECT_EQ(recording.counters().recorded, sent.size());
}

// stop_logger: the recording keeps the oldest bytes and drops the rest; a
// ring keeps the newest. RTS follows rtscontrol on the way.
TEST(Recording, FullCardAndRts) {
  struct Case {
    bool ring;
    bool outofmemory;
  } cases[] = {{false, false}, {false, true}, {true, false}, {true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "ring " << c.ring << ", outofmemory " << c.outofmemory);
    Card card(12, c.ring, c.outofmemory);  // ten data sectors
    Recording recording(card.sink);
    EXPECT_FALSE(recording.rts());
    ASSERT_TRUE(recording.start());
    EXPECT_EQ(recording.rts(), !c.outofmemory);
    std::string sent;
    // The 40 records hold 321 or 322 bytes each, 12,870 in all, while ten sectors of 512 bytes
    // have room for 5,120 at most. The plain card must therefore fill up and the ring must
    // overwrite its oldest data.
    for (int i = 0; i < 40; ++i) {
      std::string record(320, char('A' + i % 26));
      // The letters repeat after 26 records; the appended number keeps the records distinct, so
      // the comparisons below cannot match at the wrong place.
      record += std::to_string(i);
      ASSERT_TRUE(send(recording, record, uint64_t(i) * 200 * kMs));
      sent += record;
      if (i == 3) {
        EXPECT_EQ(recording.rts(), !c.outofmemory);  // not full yet
      }
    }
    ASSERT_TRUE(recording.finish());
    const std::string got = joined(data_records(card.sink));
    ASSERT_FALSE(got.empty());
    if (c.ring) {
      EXPECT_FALSE(recording.full());
      EXPECT_EQ(recording.counters().dropped, 0u);
      // What a ring still holds must be exactly the tail of what was sent, starting at a record
      // boundary or not.
      EXPECT_EQ(sent.compare(sent.size() - got.size(), got.size(), got), 0);
      EXPECT_LT(got.size(), sent.size());
    } else {
      EXPECT_TRUE(recording.full());
      // A card that stops must hold an unbroken beginning of the stream: once a record has been
      // dropped, no later one may appear.
      EXPECT_EQ(sent.compare(0, got.size(), got), 0);
      EXPECT_EQ(recording.counters().recorded, got.size());
      EXPECT_EQ(recording.counters().dropped, sent.size() - got.size());
      // The card reads back to its last data sector but one.
      EXPECT_EQ(recording.writer().newest_sector(), 10u);
    }
    // A second finish() returns early without writing, and RTS stays inactive.
    recording.finish();
    EXPECT_FALSE(recording.rts());  // dropped at the stop
  }
}

TEST(Recording, RtsChangesWhenTheCardFills) {
  for (bool outofmemory : {false, true}) {
    Card card(12, false, outofmemory);
    Recording recording(card.sink);
    ASSERT_TRUE(recording.start());
    // Each send is exactly 500 bytes and ends its own record by length, so the 1 ms steps never
    // bring the time-out into play.
    uint64_t t = 0;
    while (!recording.full()) ASSERT_TRUE(send(recording, std::string(500, 'r'), t += kMs));
    // Checked before finish(), which would force RTS inactive: a full card raises it for
    // "outofmemory" and drops it for "recording".
    EXPECT_EQ(recording.rts(), outofmemory);
  }
}

TEST(Recording, RefusesACardWithoutMasterSector) {
  MemorySink blank(50, 0x00);
  Recording recording(blank);
  EXPECT_FALSE(recording.start());
  EXPECT_EQ(recording.error(), "no valid master sector");
  // Refused because start() never succeeded. The engine keeps its first error text, so this call
  // does not replace "no valid master sector".
  EXPECT_FALSE(send(recording, "x", 0));
}

}  // namespace
