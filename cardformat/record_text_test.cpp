#include "cardformat/record_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(RecordText, ShowsControlCharactersAsDots) {
  // Every byte value, at lengths around the 16-byte steps of the fast form.
  std::vector<uint8_t> all(256);
  for (unsigned b = 0; b < 256; ++b) all[b] = uint8_t(b);
  for (size_t count : {size_t(1), size_t(15), size_t(16), size_t(17), size_t(31), size_t(256)}) {
    for (size_t start = 0; start + count <= all.size(); start += 37) {
      std::string out(count, '?');
      show_bytes(out.data(), all.data() + start, count);
      for (size_t i = 0; i < count; ++i) {
        const uint8_t b = all[start + i];
        const char want = (b < 0x20 || b == 0x7F) ? '.' : char(b);
        ASSERT_EQ(out[i], want) << "byte " << int(b) << " at count " << count;
      }
    }
  }
}

TEST(RecordText, CtrlTexts) {
  struct Case {
    std::vector<uint8_t> data;
    std::string text;
  };
  const Case cases[] = {
      {{1}, "(init)"},       {{2, 0x23}, "(start V2.3)"}, {{2, 0xFF}, "(start V15.15)"},
      {{3, 7}, "(error 7)"}, {{3}, "(error 0)"},          {{9, 1}, "(?)"},
      {{}, "(?)"},
  };
  for (const Case& c : cases) {
    char out[kCtrlTextMax];
    const size_t n = ctrl_text(out, c.data.data(), c.data.size());
    EXPECT_EQ(std::string(out, n), c.text);
  }
}

}  // namespace
