/*
 * Tests how fields are picked out of lines and turned into numbers, by column and by capture
 * group, and which specifications make() refuses. The cases go through value(), so they cover the
 * splitting, the trimming and the number grammar together. One test switches the process to a
 * locale with a decimal comma and has to switch it back at its end.
 */
#include "recordfile/field_extractor.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "tests/support/decimal_comma_locale.h"

namespace recordfile {
namespace {

TEST(FieldExtractor, ColumnsByDelimiter) {
  struct Case {
    FieldDelimiter delimiter;
    unsigned column;
    std::string line;
    bool parses;
    double value;
  };
  const Case cases[] = {
      {FieldDelimiter::comma, 1, "12.5,13", true, 12.5},
      {FieldDelimiter::comma, 2, "12.5, -1e3 ", true, -1000},
      {FieldDelimiter::comma, 3, "1,2", false, 0},      // no such column
      {FieldDelimiter::comma, 2, "1,,3", false, 0},     // empty field: skipped, not zero
      {FieldDelimiter::comma, 1, "12.5x,1", false, 0},  // not all of it a number
      {FieldDelimiter::comma, 1, "0x10,1", false, 0},   // no hexadecimal
      {FieldDelimiter::semicolon, 2, "a;+7;b", true, 7},
      {FieldDelimiter::semicolon, 2, "a;1,5;b", false, 0},  // a decimal comma is no number here
      {FieldDelimiter::tab, 2, "a\t.5", true, 0.5},
      {FieldDelimiter::spaces, 2, "  T=  21.75   C", true, 21.75},
      {FieldDelimiter::spaces, 3, "a b", false, 0},
      {FieldDelimiter::comma, 1, "-inf", false, 0},  // no value stands for inf, nan or 1e400
      {FieldDelimiter::comma, 1, "nan", false, 0},
      {FieldDelimiter::comma, 1, "1e400", false, 0},
      {FieldDelimiter::comma, 1, "1e", false, 0},
      {FieldDelimiter::comma, 1, ".", false, 0},
  };
  // A fresh extractor and fresh counts for each case, so the tally after one line must be exactly
  // one line, skipped or not.
  for (const Case& c : cases) {
    FieldSpec wanted;
    wanted.delimiter = c.delimiter;
    wanted.column = c.column;
    auto made = FieldExtractor::make(wanted);
    ASSERT_TRUE(made.extractor) << made.error;
    double value = 0;
    FieldCounts counts;
    EXPECT_EQ(made.extractor->value(c.line, &value, &counts), c.parses) << c.line;
    if (c.parses) {
      // Exact comparison works because the expected values, such as 12.5 and 21.75, have exact
      // binary forms.
      EXPECT_EQ(value, c.value) << c.line;
    }
    EXPECT_EQ(counts.lines, 1u);
    EXPECT_EQ(counts.skipped, c.parses ? 0u : 1u);
  }
}

TEST(FieldExtractor, CaptureGroupOfARegularExpression) {
  FieldSpec wanted;
  wanted.kind = FieldSpec::Kind::pattern;
  // The second group is optional and brings the count to two, which makes 3 the first group number
  // refused below.
  wanted.expression = "T=([-0-9.]+)(C)?";
  wanted.group = 1;
  auto made = FieldExtractor::make(wanted);
  ASSERT_TRUE(made.extractor);
  double value = 0;
  // The 12 after "#" is passed over, since the expression wants "T=" before the number.
  EXPECT_TRUE(made.extractor->value("#12 T=-3.5C", &value));
  EXPECT_EQ(value, -3.5);
  EXPECT_FALSE(made.extractor->value("no temperature", &value));
  // The expression matches and captures "-.", but that has no digit, so the number parser turns
  // the line down.
  EXPECT_FALSE(made.extractor->value("T=-.C", &value));

  wanted.group = 3;
  EXPECT_EQ(FieldExtractor::make(wanted).error, "the expression has no group 3");
  // The group is still 3, yet the error is about the expression: it is compiled before the group
  // is checked.
  wanted.expression = "T=(";
  EXPECT_NE(FieldExtractor::make(wanted).error.find("bad regular expression"), std::string::npos);
  // The broken expression stays in place and does no harm, because a column specification never
  // compiles it.
  wanted.kind = FieldSpec::Kind::column;
  wanted.column = 0;
  EXPECT_EQ(FieldExtractor::make(wanted).error, "column must be 1 or more");
}

TEST(FieldExtractor, ReadsNumbersTheSameInEveryLocale) {
  // A desktop program sets the C library's locale from the user's; with a
  // decimal comma there, strtod stops at the ".".
  std::string error;
  ASSERT_TRUE(use_decimal_comma_locale(&error)) << error;
  FieldSpec wanted;
  wanted.column = 2;
  auto point = FieldExtractor::make(wanted);
  // Changing `wanted` here leaves the first extractor alone, as each one holds its own copy of the
  // specification.
  wanted.delimiter = FieldDelimiter::semicolon;
  wanted.decimal = DecimalMark::comma;
  auto comma = FieldExtractor::make(wanted);
  double value = 0;
  EXPECT_TRUE(point.extractor->value("00:00:00.100,21.43,OK", &value));
  EXPECT_EQ(value, 21.43);
  EXPECT_TRUE(comma.extractor->value("a;-21,4e1;b", &value));
  // The mark and the exponent work together: -21,4 times ten is -214.
  EXPECT_EQ(value, -214);
  EXPECT_FALSE(comma.extractor->value("a;21.4;b", &value));  // a point is no decimal comma
  // The locale belongs to the whole process, so tests that run later in it would otherwise inherit
  // the decimal comma.
  setlocale(LC_ALL, "C");
}

TEST(FieldExtractor, Delimiters) {
  EXPECT_EQ(parse_delimiter(","), FieldDelimiter::comma);
  EXPECT_EQ(parse_delimiter(";"), FieldDelimiter::semicolon);
  EXPECT_EQ(parse_delimiter("tab"), FieldDelimiter::tab);
  EXPECT_EQ(parse_delimiter("space"), FieldDelimiter::spaces);
  EXPECT_EQ(parse_delimiter("|"), std::nullopt);
}

}  // namespace
}  // namespace recordfile
