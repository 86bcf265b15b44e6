#include "harvest/focus_search.h"

#include <gtest/gtest.h>

#include "harvest/harvest_testing.h"
#include "harvest/record_scan.h"

using namespace harvest_testing;

namespace {

struct Outcome {
  bool ok;
  uint32_t focus0, focus1, select, fill, start;
  std::vector<std::string> errors;
};

Outcome search(const TestCard& card, std::vector<std::string>* log = nullptr) {
  TestPort port;
  Reading reading;
  EXPECT_TRUE(reading.open(card));
  bool ok = focus_search();
  EXPECT_FALSE(quiet());
  const FocusState& fs = focus_state();
  if (log) *log = reading.log();
  return {ok, fs.focus[0], fs.focus[1], fs.select, fs.fill, fs.current, port.errors};
}

TEST(FocusSearch, FreshlyPreparedCard) {
  TestCard card(1000);
  card.records(2, 2, {{4, {1}}});
  card.save();
  std::vector<std::string> log;
  Outcome o = search(card, &log);
  EXPECT_TRUE(o.ok);
  EXPECT_TRUE(o.errors.empty());
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2], "start 2");
  EXPECT_EQ(log.back(), "focus 2/3@4, select=0");
  // F, the 28 steps of the binary search, the focus and its copy, whatever
  // the size; failed probes are read three times.
  EXPECT_EQ(focus_search_probes(), 31u);
  EXPECT_LE(focus_search_reads(), 3u * 32u);
}

// A straight run in sectors 2..6 whose newest sector 6 holds two records;
// sector 7 is an alternate copy of it holding `copy_records` records.
TestCard straight_run(int copy_records) {
  TestCard card(1000, 2);
  for (uint32_t n = 2; n < 6; ++n) card.records(n, n + 100, {{3, bytes_of(200)}, {3, bytes_of(200)}});
  card.records(6, 106, {{3, {'a'}}, {3, {'b'}}});
  std::vector<std::pair<uint8_t, std::vector<uint8_t>>> copy;
  for (int i = 0; i < copy_records; ++i) copy.push_back({3, {uint8_t('a' + i)}});
  card.records(7, 106 | kAlternateCopyBit, copy);
  card.records(8, 108, {{3, {'z'}}});  // same master, but not part of the run
  put_u32(card.sector(8), 0x0BAD);
  card.seal(8);
  card.save();
  return card;
}

TEST(FocusSearch, AlternateCopyIsUsedWhenItHoldsAtLeastAsMuch) {
  struct Case {
    int copy_records;
    uint32_t select, fill;
  } cases[] = {{3, 1, 12}, {2, 1, 8}, {1, 0, 8}};
  for (const Case& c : cases) {
    TestCard card = straight_run(c.copy_records);
    Outcome o = search(card);
    EXPECT_TRUE(o.ok);
    EXPECT_EQ(o.focus0, 6u);
    EXPECT_EQ(o.focus1, 7u);
    EXPECT_EQ(o.select, c.select) << c.copy_records;
    EXPECT_EQ(o.fill, c.fill) << c.copy_records;
    EXPECT_EQ(o.start, 2u);
  }
}

TEST(FocusSearch, WrappedRingStartsAfterTheAlternatePlace) {
  // Ring of sectors 2..19: sequence 2..19 first, then 20..28 over 2..10;
  // sector 11 holds an alternate copy of 10.
  TestCard card(20, 2, true);
  for (uint32_t n = 12; n < 20; ++n) card.records(n, n, {{3, {uint8_t(n)}}});
  for (uint32_t n = 2; n <= 10; ++n) card.records(n, n + 18, {{3, {uint8_t(n)}}});
  card.records(11, 28 | kAlternateCopyBit, {{3, {10}}, {3, {11}}});
  card.save();
  Outcome o = search(card);
  EXPECT_TRUE(o.ok);
  EXPECT_EQ(o.focus0, 10u);
  EXPECT_EQ(o.focus1, 11u);
  EXPECT_EQ(o.select, 1u);
  EXPECT_EQ(o.start, 12u);
}

TEST(FocusSearch, FailuresAndFallbacks) {
  // F holds an alternate copy of the last sector of a ring.
  TestCard copy_at_f(12, 2, true);
  for (uint32_t n = 3; n < 12; ++n) copy_at_f.records(n, n + 10, {{3, {1}}});
  copy_at_f.records(2, 21 | kAlternateCopyBit, {{3, {1}}, {3, {2}}});
  copy_at_f.save();
  Outcome o = search(copy_at_f);
  EXPECT_TRUE(o.ok);
  EXPECT_EQ(o.focus0, 11u);
  EXPECT_EQ(o.focus1, 2u);
  EXPECT_EQ(o.select, 1u);
  EXPECT_EQ(o.start, 3u);

  // F unreadable, F + 1 its alternate copy.
  TestCard copy_after_f(100);
  copy_after_f.records(2, 2, {{3, {1}}});
  copy_after_f.sector(2)[50] ^= 1;
  copy_after_f.records(3, 2 | kAlternateCopyBit, {{3, {1}}});
  copy_after_f.save();
  o = search(copy_after_f);
  EXPECT_TRUE(o.ok);
  EXPECT_EQ(o.focus0, 2u);
  EXPECT_EQ(o.select, 1u);

  struct Case {
    TestCard card;
    std::string error;
  };
  std::vector<std::unique_ptr<Case>> cases;
  // Not a ring, newest sector is N-1.
  cases.push_back(std::make_unique<Case>(Case{TestCard(8, 2, false), "unexpected end of focus search"}));
  for (uint32_t n = 2; n < 8; ++n) cases.back()->card.records(n, n, {{3, {1}}});
  // F unreadable, F + 1 no copy, N-1 unreadable.
  cases.push_back(std::make_unique<Case>(Case{TestCard(50), "focus search at sector 49"}));
  // F intact but empty, and no copy after it.
  cases.push_back(std::make_unique<Case>(Case{TestCard(50), "focus search failed"}));
  cases.back()->card.records(2, 2, {});
  for (auto& c : cases) {
    c->card.save();
    o = search(c->card);
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.errors, std::vector<std::string>{c->error});
  }
}

}  // namespace
