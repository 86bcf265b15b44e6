/*
 * Runs parse_number over a table in which each row gives a text, the decimal mark in force and the
 * value expected, or nullopt where the text must be refused. A new rule of the grammar needs only
 * a new row.
 */
#include "recordfile/number_text.h"

#include <gtest/gtest.h>

#include <string>

namespace recordfile {
namespace {

// The whole text has to be a number: a blank before or after it is refused, and so is the other
// mark, as in "21,4" read with a point. Digits may be missing on one side of the mark but not on
// both.
TEST(NumberText, OneGrammarForEveryReader) {
  struct Case {
    std::string text;
    DecimalMark mark;
    std::optional<double> value;
  };
  const Case cases[] = {
      {"21.03", DecimalMark::point, 21.03},
      {"+7", DecimalMark::point, 7},
      {"-0.0001200", DecimalMark::point, -0.00012},
      {"21.", DecimalMark::point, 21},
      {".5", DecimalMark::point, 0.5},
      {"1E3", DecimalMark::point, 1000},
      {"101325.0e-2", DecimalMark::point, 1013.25},
      {"4.9e-324", DecimalMark::point, 4.9e-324},  // the smallest double still reads
      {"21,4", DecimalMark::comma, 21.4},
      {"-,5e+1", DecimalMark::comma, -5},
      {"21,4", DecimalMark::point, std::nullopt},
      {"21.4", DecimalMark::comma, std::nullopt},
      {"1.234,5", DecimalMark::comma, std::nullopt},  // no digit grouping
      {"", DecimalMark::point, std::nullopt},
      {".", DecimalMark::point, std::nullopt},
      {"-", DecimalMark::point, std::nullopt},
      {"1e", DecimalMark::point, std::nullopt},
      {"1e+", DecimalMark::point, std::nullopt},
      {" 1", DecimalMark::point, std::nullopt},
      {"1 ", DecimalMark::point, std::nullopt},
      {"0x10", DecimalMark::point, std::nullopt},
      {"++1", DecimalMark::point, std::nullopt},
      {"inf", DecimalMark::point, std::nullopt},
      {"-infinity", DecimalMark::point, std::nullopt},
      {"nan", DecimalMark::point, std::nullopt},
      {"1e400", DecimalMark::point, std::nullopt},  // beyond a double
      {"-1e400", DecimalMark::point, std::nullopt},
      {"1e-400", DecimalMark::point, std::nullopt},  // would come out as 0
      {std::string(401, '1'), DecimalMark::point, std::nullopt},
  };
  // Comparing optionals checks acceptance and value in one step. There is no tolerance: the result
  // must equal the double that the compiler makes of the literal.
  for (const Case& c : cases) {
    EXPECT_EQ(parse_number(c.text, c.mark), c.value) << c.text;
  }
}

}  // namespace
}  // namespace recordfile
