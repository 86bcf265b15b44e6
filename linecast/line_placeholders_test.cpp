/*
 * Runs the placeholder filling and the console echo on short lines. The time is fixed, so every
 * expected text is a constant, and each placeholder test keeps its own running number, so none
 * depends on another.
 */
#include "linecast/line_placeholders.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "linecast/line_echo.h"

namespace {

std::tm christmas() {
  std::tm t{};
  // tm_year counts from 1900 and tm_mon from 0, so 11 is December.
  t.tm_year = 2001 - 1900;
  t.tm_mon = 11;
  t.tm_mday = 24;
  t.tm_hour = 14;
  t.tm_min = 5;
  t.tm_sec = 9;
  return t;
}

// Takes the line by value, so the filling in place changes a copy.
std::string filled(std::string line, RunningNumber* number) {
  line.resize(line.size() + 1, '\0');
  fill_placeholders(line.data(), christmas(), number);
  return std::string(line.c_str());
}

TEST(LinePlaceholders, FillsEachFormInPlace) {
  struct Case {
    const char* line;
    const char* expected;
  } cases[] = {
      {"on ##.##.#### at ##:##:##\r\n", "on 24.12.2001 at 14:05:09\r\n"},
      {"##.##.## ##:##", "24.12.01 14:05"},
      {"no placeholder\n", "no placeholder\n"},
      // A second long date gets the short date over its first eight characters.
      {"##.##.#### ##.##.####\n", "24.12.2001 24.12.01##\n"},
      // A second long time gets hours and minutes over its first five.
      {"##:##:## ##:##:##", "14:05:09 14:05:##"},
      // Eight "#" hold the running number and keep two.
      {"########", "000001##"},
      // Only the first of each form is filled.
      {"###### ######", "000001 ######"},
      {"#####", "#####"},
  };
  for (const Case& c : cases) {
    // A fresh number for each case, so the first "######" filled shows 000001.
    RunningNumber number;
    EXPECT_EQ(filled(c.line, &number), c.expected) << c.line;
  }
}

TEST(LinePlaceholders, RunningNumberCountsOnlyFilledLines) {
  RunningNumber number;
  EXPECT_EQ(filled("Sample ######\n", &number), "Sample 000001\n");
  EXPECT_EQ(filled("between\n", &number), "between\n");
  EXPECT_EQ(filled("Sample ######\n", &number), "Sample 000002\n");
  EXPECT_EQ(number.value, 2u);
}

TEST(LinePlaceholders, RunningNumberPastSixDigitsShowsItsLastSix) {
  // The closing bracket and the x would be overwritten if the seven digits of 1000000 were written
  // out.
  char line[] = "[######]x";
  RunningNumber number{999999};
  fill_placeholders(line, christmas(), &number);
  EXPECT_STREQ(line, "[000000]x");
  EXPECT_EQ(number.value, 1000000u);

  number.value = 0xFFFFFFFFu;  // the counter itself wraps like a 32-bit value
  // The first call overwrote the placeholder, so it is put back for the second fill, which takes
  // the counter to 0.
  std::memcpy(line + 1, "######", 6);
  fill_placeholders(line, christmas(), &number);
  EXPECT_STREQ(line, "[000000]x");
}

TEST(LinePlaceholders, ZeroByteEndsTheLine) {
  char line[] = "##:##\0######\n";
  RunningNumber number;
  fill_placeholders(line, christmas(), &number);
  // Compares the whole array, because a C string comparison would stop at the zero byte and miss a
  // change behind it.
  EXPECT_EQ(std::string(line, sizeof line - 1), std::string("14:05\0######\n", 13));
  EXPECT_EQ(number.value, 0u);
}

// With 0x7F as the 76th character there are no dots although more text follows: that one character
// decides.
TEST(LineEcho, ShowsPrintableCharactersAndCutsAt75) {
  struct Case {
    std::string line;
    std::string expected;
  } cases[] = {
      {"abc\r\n", "abc  \n"},
      {"\x01tab\there\x80\xff", " tab here  \n"},
      {std::string(75, 'a') + "\r\n", std::string(75, 'a') + "\n"},
      {std::string(76, 'b'), std::string(75, 'b') + "...\n"},
      {std::string(75, 'c') + "\x7f" + "more", std::string(75, 'c') + "\n"},
      {"", "\n"},
  };
  for (const Case& c : cases) {
    char out[kEchoSize];
    echo_text(c.line.c_str(), out);
    EXPECT_EQ(std::string(out), c.expected) << c.line;
  }
}

}  // namespace
