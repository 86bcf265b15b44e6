// The option file that harvest writes tells when the card was read; that
// line differs between two readings of the same card.
#pragma once

#include <string>

inline std::string without_read_date(std::string text) {
  const std::string mark = "# read date: ";
  size_t p = text.find(mark);
  if (p != std::string::npos) text.erase(p, text.find('\n', p) - p);
  return text;
}
