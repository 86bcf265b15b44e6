#include "recordfile/chunked_writer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace recordfile {
namespace {

TEST(ChunkedWriter, TheTextRuleHoldsAcrossPiecesAndParts) {
  // Noise with UTF-8 sequences in it, some cut between two appends, in
  // pieces large enough to be encoded in parts at once.
  std::mt19937 random(3);
  std::string bytes;
  while (bytes.size() < (size_t(6) << 20)) {
    switch (random() % 4) {
      case 0: bytes += "\xE2\x82\xAC"; break;
      case 1: bytes += "caf\xC3\xA9 "; break;
      case 2: bytes += char(0x80 + random() % 128); break;
      default: bytes += char(random() % 128);
    }
  }
  for (TextEncoding encoding : {TextEncoding::utf8, TextEncoding::latin1, TextEncoding::raw}) {
    std::string written;
    size_t pieces = 0;
    {
      ChunkedWriter writer(
          [&](std::string_view piece) {
            written += piece;
            ++pieces;
            return true;
          },
          encoding, size_t(2) << 20);
      for (size_t at = 0; at < bytes.size(); at += 999) {
        writer.text().append(bytes, at, 999);
        writer.maybe_flush();
      }
      EXPECT_TRUE(writer.finish());
    }
    EXPECT_GT(pieces, 2u);
    EXPECT_TRUE(written == as_text(bytes, encoding)) << text_encoding_name(encoding);
  }
}

}  // namespace
}  // namespace recordfile
