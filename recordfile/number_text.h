// Numbers as instruments write them into their lines, read the same way
// whatever the process's locale is (a desktop program sets the C library's
// locale, and strtod then stops at a "." where the locale has a comma).
//
// The grammar, the whole text: an optional sign ("+" or "-"), digits with
// an optional fraction behind the decimal mark ("21.4", "21.", ".5"), and
// an optional exponent ("e" or "E", an optional sign, digits). At least one
// digit before the exponent. Nothing else: no blanks, no digit grouping,
// no hexadecimal, and no "inf" or "nan". A number beyond the range of a
// double (1e400, or 1e-400 which would come out as 0) is no number either:
// no value stands in for it. So every number read is finite.
#pragma once

#include <optional>
#include <string_view>

namespace recordfile {

enum class DecimalMark {
  point,  // "21.4"
  comma,  // "21,4"
};

std::optional<double> parse_number(std::string_view text, DecimalMark mark = DecimalMark::point);

}  // namespace recordfile
