// Continuing a card that already holds a recording.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/cardwriter/card_damage.h"
#include "sim/cardwriter/card_reader_testing.h"
#include "sim/cardwriter/card_writer.h"

namespace cardwriter {
namespace {

// Record k of a session: lengths that hit the sector edges in many ways.
std::vector<uint8_t> record_bytes(int session, int k) {
  const size_t length = size_t((k * 137 + session * 61) % 501);
  std::vector<uint8_t> data(length);
  for (size_t i = 0; i < length; ++i) data[i] = uint8_t(session * 100 + k * 7 + i);
  return data;
}

std::string describe(const std::vector<Rec>& records) {
  std::string out;
  for (const Rec& r : records) out += std::to_string(r.type) + ":" + std::to_string(r.data.size()) + " ";
  return out;
}

bool is_suffix(const std::vector<Rec>& part, const std::vector<Rec>& whole) {
  return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.end() - long(part.size()));
}

// A first session stops after m records in whatever state that leaves the
// newest sector (alternate copy newer or not, on a ring also the alternate
// copy of the last sector in F, wrapped several times), with or without its
// final write. A second session resumes and appends; the card then reads
// back as the first session left it followed by the second's records.
TEST(CardResume, ContinuesAfterWhateverStateASessionLeft) {
  for (bool ring : {false, true}) {
    for (int m = 0; m < 40; ++m) {
      for (bool finished : {false, true}) {
        SCOPED_TRACE(testing::Message() << "ring " << ring << ", " << m << " records, finished " << finished);
        MemorySink card(12, 0x00);
        CardPlan plan;
        plan.sectors = 12;  // F = 2: ten data sectors
        plan.overwrite_old = ring;
        ASSERT_TRUE(prepare_card(card, plan));

        CardWriter first(card);
        ASSERT_TRUE(first.open());
        first.set_sync_every_record(true);
        for (int k = 0; k < m && first.append_data(record_bytes(1, k)); ++k) {
        }
        if (finished) {
          ASSERT_TRUE(first.finish());
        }
        std::vector<Rec> expected = strip(first.readable());
        ASSERT_EQ(decode(card).records, expected);

        CardWriter second(card);
        ASSERT_TRUE(second.resume()) << second.error();
        EXPECT_EQ(second.master_number(), plan.master_number);
        second.set_sync_every_record(true);
        int appended = 0;
        for (int k = 0; k < 6 && second.append_data(record_bytes(2, k)); ++k) ++appended;
        for (int k = 0; k < appended; ++k) expected.push_back({kRecordData, record_bytes(2, k)});
        ASSERT_TRUE(second.finish());

        const Decoded d = decode(card);
        ASSERT_EQ(d.error, "");
        if (ring) {
          EXPECT_EQ(appended, 6);
          EXPECT_TRUE(is_suffix(d.records, expected));
          EXPECT_GE(d.records.size(), size_t(appended));
        } else {
          // Without a ring the card may have filled up: then the second
          // session adds what still fits, and nothing is lost or doubled.
          EXPECT_EQ(d.records, expected);
          if (appended < 6) {
            EXPECT_TRUE(second.full());
          }
        }
      }
    }
  }
}

TEST(CardResume, FreshCardContinuesAfterTheInitRecord) {
  MemorySink card(20, 0x00);
  CardPlan plan;
  plan.sectors = 20;
  ASSERT_TRUE(prepare_card(card, plan));
  CardWriter writer(card);
  ASSERT_TRUE(writer.resume());
  EXPECT_EQ(writer.newest_sector(), 2u);
  EXPECT_EQ(writer.newest_fill(), 4u);
  EXPECT_EQ(writer.parameters().timeout, plan.timeout);
  ASSERT_TRUE(writer.append_start(0x10));
  ASSERT_TRUE(writer.finish());
  const std::vector<Rec> expected = {{kRecordCtrl, {kCtrlInit}}, {kRecordCtrl, {kCtrlStart, 0x10}}};
  EXPECT_EQ(decode(card).records, expected);
}

// A newest sector whose own place no longer reads is continued from its
// alternate copy; a last record whose continuation never reached the card
// keeps the bytes it has, and the next record begins the next sector.
TEST(CardResume, UsesTheAlternateCopyAndSkipsACutRecord) {
  MemorySink card(20, 0x00);
  CardPlan plan;
  plan.sectors = 20;
  ASSERT_TRUE(prepare_card(card, plan));
  CardWriter first(card);
  ASSERT_TRUE(first.open());
  ASSERT_TRUE(first.append_data(std::string(100, 'a')));
  ASSERT_TRUE(first.write_alternate());
  ASSERT_TRUE(damage_checksum(card, 2));
  CardWriter second(card);
  ASSERT_TRUE(second.resume()) << second.error();
  EXPECT_EQ(second.newest_sector(), 2u);
  EXPECT_EQ(second.newest_fill(), 4u + 104u);
  ASSERT_TRUE(second.append_data("b"));
  ASSERT_TRUE(second.finish());
  std::vector<Rec> expected = {
      {kRecordCtrl, {kCtrlInit}}, {kRecordData, std::vector<uint8_t>(100, 'a')}, {kRecordData, {'b'}}};
  EXPECT_EQ(decode(card).records, expected);

  // A record cut at the end of sector 2 whose fragment never reached the
  // card (sector 3 still as the preparation left it: foreign).
  MemorySink cut(20, 0x00);
  ASSERT_TRUE(prepare_card(cut, plan));
  CardWriter third(cut);
  ASSERT_TRUE(third.open());
  ASSERT_TRUE(third.append_data(std::string(450, 'c')));
  ASSERT_TRUE(third.append_data(std::string(100, 'd')));  // crosses into sector 3
  ASSERT_TRUE(third.finish());
  ASSERT_TRUE(erase_sector(cut, 3, 0x00));
  CardWriter fourth(cut);
  ASSERT_TRUE(fourth.resume()) << fourth.error();
  EXPECT_EQ(fourth.newest_sector(), 2u);
  ASSERT_TRUE(fourth.append_data("e"));
  EXPECT_EQ(fourth.newest_sector(), 3u);
  ASSERT_TRUE(fourth.finish());
  expected = {{kRecordCtrl, {kCtrlInit}},
              {kRecordData, std::vector<uint8_t>(450, 'c')},
              {kRecordData, std::vector<uint8_t>(41, 'd')},  // 502 - 461 bytes
              {kRecordData, {'e'}}};
  EXPECT_EQ(decode(cut).records, expected) << describe(decode(cut).records);
}

TEST(CardResume, RefusesCardsWithoutMasterSectorOrData) {
  MemorySink blank(20, 0x00);
  CardWriter writer(blank);
  EXPECT_FALSE(writer.resume());
  EXPECT_EQ(writer.error(), "no valid master sector");
  EXPECT_FALSE(writer.append_data("x"));

  MemorySink card(20, 0x00);
  CardPlan plan;
  plan.sectors = 20;
  ASSERT_TRUE(prepare_card(card, plan));
  ASSERT_TRUE(damage_checksum(card, 2));
  CardWriter other(card);
  EXPECT_FALSE(other.resume());
  EXPECT_EQ(other.error(), "no data sector of this preparation found");
}

}  // namespace
}  // namespace cardwriter
