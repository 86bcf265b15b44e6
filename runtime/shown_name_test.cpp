/*
 * Compares the escaped text with literal results, then tries the length limit from both sides and
 * has_control_character() on its own. The expected texts are written out, so they do not depend on
 * the escaping code.
 */
#include "runtime/shown_name.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ShownName, EscapesEveryControlByteAndKeepsTheRest) {
  struct Case {
    const char* name;
    const char* shown;
  } cases[] = {
      {"out/r.dat", "out/r.dat"},
      {"", ""},
      {"new\nline.dat", "new\\nline.dat"},
      {"a\rb\tc", "a\\rb\\tc"},
      {"bell\x07", "bell\\x07"},
      {"\x1B[2J", "\\x1B[2J"},
      {"\x01\x1F\x7F", "\\x01\\x1F\\x7F"},
      {"\\\\.\\pellixusb", "\\\\.\\pellixusb"},  // backslashes stay as they are
      {"gr\xC3\xBC\xC3\x9F.txt", "gr\xC3\xBC\xC3\x9F.txt"},
  };
  for (const Case& c : cases) EXPECT_STREQ(shown_name(c.name).text, c.shown) << c.shown;
  EXPECT_STREQ(shown_name(nullptr).text, "");
}

TEST(ShownName, CutsANameLongerThanItsLimit) {
  // Exactly at the limit, with each byte growing to four characters: the fullest text that gets no
  // dots.
  const std::string whole(kShownNameMax, '\x07');
  EXPECT_EQ(std::string(shown_name(whole.c_str()).text).size(), 4 * kShownNameMax);
  const std::string longer = std::string(kShownNameMax, 'a') + "tail";
  EXPECT_EQ(std::string(shown_name(longer.c_str()).text), std::string(kShownNameMax, 'a') + "...");
}

TEST(HasControlCharacter, FindsBytesBelowSpaceAndDelete) {
  EXPECT_FALSE(has_control_character("out/r dat~.txt"));
  EXPECT_FALSE(has_control_character("\xC3\xBC"));
  // Starts at 1, since a NUL would end the name before the byte under test.
  for (int c = 1; c < 0x20; ++c) {
    const char name[] = {'a', char(c), 'b', '\0'};
    EXPECT_TRUE(has_control_character(name)) << c;
  }
  EXPECT_TRUE(has_control_character("x\x7F"));
}

}  // namespace
