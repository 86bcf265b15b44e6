/*
 * Runs EventSelector through two tables: accepted texts with numbers inside and just outside their
 * ranges, and refused texts, which must also leave the selector empty.
 */
#include "sim/logger/sim_faults.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(EventSelector, TakesItsFormsAndRefusesAnythingElse) {
  struct Case {
    std::string text;
    std::vector<uint64_t> in, out;
  } valid[] = {
      {"all", {1, 2, 1000000}, {}},
      {"7", {7}, {6, 8}},
      {"3-5", {3, 4, 5}, {2, 6}},
      {"19-", {19, 20, 1ull << 40}, {18}},
      {"2,9-10,40-", {2, 9, 10, 40, 41}, {1, 3, 11, 39}},
  };
  for (const Case& c : valid) {
    EventSelector s;
    ASSERT_TRUE(s.parse(c.text)) << c.text;
    for (uint64_t n : c.in) EXPECT_TRUE(s.contains(n)) << c.text << " " << n;
    for (uint64_t n : c.out) EXPECT_FALSE(s.contains(n)) << c.text << " " << n;
  }
  // "5," and ",5" fail on their empty item, and "5-+7" because strtoull alone would accept the
  // sign.
  for (const char* text : {"", "0", "x", "5,", ",5", "5-3", "5-x", "5x", "-5", "+5", " 5", "5--3", "5-+7", "5- 7"}) {
    EventSelector s;
    EXPECT_FALSE(s.parse(text)) << '"' << text << '"';
    EXPECT_TRUE(s.empty()) << '"' << text << '"';
  }
}

}  // namespace
