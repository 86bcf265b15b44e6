#include "recordfile/text_encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace recordfile {
namespace {

TEST(TextEncoding, ValidUtf8PassesOtherBytesAreLatin1) {
  struct Case {
    std::string bytes;
    std::string utf8;    // by the default rule
    std::string latin1;  // every byte as Latin-1
  };
  const Case cases[] = {
      {"plain ASCII\r\n", "plain ASCII\r\n", "plain ASCII\r\n"},
      {"Stations\xC3\xBC"
       "berwachung",
       "Stations\xC3\xBC"
       "berwachung",
       "Stations\xC3\x83\xC2\xBC"
       "berwachung"},
      {"caf\xE9", "caf\xC3\xA9", "caf\xC3\xA9"},                           // a Latin-1 byte
      {"\xE2\x82\xAC 5", "\xE2\x82\xAC 5", "\xC3\xA2\xC2\x82\xC2\xAC 5"},  // the euro sign
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", "\xC3\xB0\xC2\x9F\xC2\x98\xC2\x80"},
      {"\xC3", "\xC3\x83", "\xC3\x83"},                                          // cut short at the end
      {"\xC3(", "\xC3\x83(", "\xC3\x83("},                                       // no continuation
      {"\x80", "\xC2\x80", "\xC2\x80"},                                          // a stray continuation
      {"\xC0\xAF", "\xC3\x80\xC2\xAF", "\xC3\x80\xC2\xAF"},                      // overlong "/"
      {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80", "\xC3\xAD\xC2\xA0\xC2\x80"},  // a surrogate
      {"\xF4\x90\x80\x80", "\xC3\xB4\xC2\x90\xC2\x80\xC2\x80", "\xC3\xB4\xC2\x90\xC2\x80\xC2\x80"},  // > U+10FFFF
      {"\xFF\xFE", "\xC3\xBF\xC3\xBE", "\xC3\xBF\xC3\xBE"},
  };
  // All of them in one long text, at every alignment: long texts go
  // sixteen bytes at a time, and sequences fall across those blocks.
  for (size_t shift = 0; shift < 17; ++shift) {
    std::string bytes(shift, 'a'), utf8(shift, 'a'), latin1(shift, 'a');
    for (int round = 0; round < 3; ++round) {
      for (const Case& c : cases) {
        bytes += c.bytes + "|";
        utf8 += c.utf8 + "|";
        latin1 += c.latin1 + "|";
      }
    }
    EXPECT_EQ(as_text(bytes), utf8) << shift;
    EXPECT_EQ(as_text(bytes, TextEncoding::latin1), latin1) << shift;
  }
  for (const Case& c : cases) {
    EXPECT_EQ(as_text(c.bytes), c.utf8) << c.bytes;
    EXPECT_EQ(as_text(c.bytes, TextEncoding::latin1), c.latin1) << c.bytes;
    EXPECT_EQ(as_text(c.bytes, TextEncoding::raw), c.bytes);
    // In pieces of every size, cut anywhere, the same text.
    for (size_t piece = 1; piece <= 4; ++piece) {
      TextEncoder encoder(TextEncoding::utf8);
      std::string out;
      for (size_t at = 0; at < c.bytes.size(); at += piece) encoder.add(c.bytes.substr(at, piece), &out);
      encoder.finish(&out);
      EXPECT_EQ(out, c.utf8) << c.bytes << " in pieces of " << piece;
    }
  }
}

TEST(TextEncoding, NamesAndCharacters) {
  for (TextEncoding e : {TextEncoding::utf8, TextEncoding::latin1, TextEncoding::raw}) {
    EXPECT_EQ(parse_text_encoding(text_encoding_name(e)), e);
  }
  EXPECT_EQ(parse_text_encoding("UTF-8"), std::nullopt);
  const std::string text = "\xE2\x82\xAC\xE9";
  const auto* p = reinterpret_cast<const uint8_t*>(text.data());
  char32_t c = 0;
  EXPECT_EQ(next_character(p, text.size(), TextEncoding::utf8, &c), 3u);
  EXPECT_EQ(c, U'\u20AC');
  EXPECT_EQ(next_character(p + 3, 1, TextEncoding::utf8, &c), 1u);
  EXPECT_EQ(c, U'\u00E9');
  EXPECT_EQ(next_character(p, text.size(), TextEncoding::latin1, &c), 1u);
  EXPECT_EQ(c, char32_t(0xE2));
}

}  // namespace
}  // namespace recordfile
