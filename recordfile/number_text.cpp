#include "recordfile/number_text.h"

#include <charconv>
#include <cstring>

namespace recordfile {

namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }

// Longest text taken: far more than any double needs, and it keeps the
// copy for a decimal comma on the stack.
constexpr size_t kLongest = 400;

}  // namespace

std::optional<double> parse_number(std::string_view text, DecimalMark mark) {
  if (text.empty() || text.size() > kLongest) return std::nullopt;
  const char decimal = mark == DecimalMark::comma ? ',' : '.';
  size_t p = 0;
  const bool plus = text[0] == '+';
  if (text[0] == '+' || text[0] == '-') ++p;
  size_t digits = 0;
  while (p < text.size() && digit(text[p])) ++p, ++digits;
  size_t mark_at = std::string_view::npos;
  if (p < text.size() && text[p] == decimal) {
    mark_at = p++;
    while (p < text.size() && digit(text[p])) ++p, ++digits;
  }
  if (digits == 0) return std::nullopt;
  if (p < text.size() && (text[p] == 'e' || text[p] == 'E')) {
    ++p;
    if (p < text.size() && (text[p] == '+' || text[p] == '-')) ++p;
    size_t exponent = 0;
    while (p < text.size() && digit(text[p])) ++p, ++exponent;
    if (exponent == 0) return std::nullopt;
  }
  if (p != text.size()) return std::nullopt;

  // from_chars takes no "+" and only a "."; the text is checked, so what it
  // reads is the whole of it.
  char copy[kLongest];
  const size_t from = plus ? 1 : 0;
  const size_t length = text.size() - from;
  memcpy(copy, text.data() + from, length);
  if (mark_at != std::string_view::npos) copy[mark_at - from] = '.';
  double value = 0;
  const auto [end, error] = std::from_chars(copy, copy + length, value, std::chars_format::general);
  if (error != std::errc() || end != copy + length) return std::nullopt;
  return value;
}

}  // namespace recordfile
