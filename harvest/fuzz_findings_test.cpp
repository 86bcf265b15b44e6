// Card images found by fuzzing the reading, kept as tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cardformat/card_layout.h"
#include "harvest/focus_search.h"
#include "harvest/harvest_testing.h"
#include "harvest/record_buffer.h"
#include "harvest/record_scan.h"

using namespace harvest_testing;

namespace {

size_t count_of(const std::vector<std::string>& texts, const std::string& text) {
  return size_t(std::count(texts.begin(), texts.end(), text));
}

// A ring card whose master sector claims far more sectors than the card
// has, with F marked as the alternate copy of the last sector: the focus
// lies past the end of the card. Under errorignore the scan used to fail
// every missing sector up to that focus in turn (a damaged sector count of
// 0 names four thousand million of them); it now goes on at the focus once
// the card has ended.
TEST(FuzzFindings, FocusPastTheCardEndIsReachedWithoutFailingEveryMissingSector) {
  TestCard card(5000, 2, true, 4);
  uint8_t* f = card.data_sector(2, kAlternateCopyBit | 7);
  put_slot(f, 0, 496, kRecordData, bytes_of(496));  // fills the sector: no free slot
  card.seal(2);
  card.save();

  TestPort port;
  Reading reading;
  Reading::set("errorignore", "1");
  ASSERT_TRUE(reading.open(card));
  ASSERT_TRUE(focus_search());
  EXPECT_EQ(focus_state().focus[0], 4999u);
  prepare_record_scan();
  int result = kRecordDelivered;
  std::vector<uint16_t> lengths;
  for (int guard = 0; guard < 100 && result == kRecordDelivered; ++guard) {
    result = next_record();
    if (result == kRecordDelivered) lengths.push_back(record_buffer().length);
  }
  EXPECT_EQ(result, kRecordingEnd);
  // F as the start, and again as the selected copy of the focus.
  EXPECT_EQ(lengths, (std::vector<uint16_t>{496, 496}));
  EXPECT_EQ(count_of(port.errors, "reading record sector 4."), 1u);
  EXPECT_EQ(count_of(port.errors, "reading record sector 5."), 0u);
  EXPECT_LT(port.errors.size(), 20u);
}

}  // namespace
