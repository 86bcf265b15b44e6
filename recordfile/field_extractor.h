// A numeric field of the stream's lines: a column between delimiters, or a
// capture group of a regular expression. Lines where the field is missing
// or is not a number are counted and skipped, never taken as zero.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "recordfile/number_text.h"
#include "recordfile/pattern.h"

namespace recordfile {

enum class FieldDelimiter {
  comma,
  semicolon,
  tab,
  spaces,  // runs of blanks and tabs; blanks before the first column are ignored
};

struct FieldSpec {
  enum class Kind { column, pattern };
  Kind kind = Kind::column;
  FieldDelimiter delimiter = FieldDelimiter::comma;
  unsigned column = 1;                       // from 1
  std::string expression;                    // Kind::pattern: a regular expression
  unsigned group = 1;                        // its capture group (0: the whole match)
  DecimalMark decimal = DecimalMark::point;  // "21.4" or "21,4"
};

// "," ";" "tab" (or a tab) and "space" / "spaces" (or " "); nullopt otherwise.
std::optional<FieldDelimiter> parse_delimiter(std::string_view text);

struct FieldCounts {
  uint64_t lines = 0;    // lines looked at
  uint64_t values = 0;   // lines with a number in the field
  uint64_t skipped = 0;  // lines without one
};

class FieldExtractor {
 public:
  struct Made {
    std::unique_ptr<FieldExtractor> extractor;  // null on failure
    std::string error;                          // "column must be 1 or more", "the expression has no group N", ...
  };
  static Made make(const FieldSpec& wanted);

  // The field's text in `line` (blanks around it removed); false when the
  // line has no such field.
  bool text(std::string_view line, std::string_view* field) const;
  // The field as a number by parse_number() (number_text.h) with the
  // field's decimal mark; nothing else in the field. Counts the line in `counts`
  // (may be null). False when the line is skipped.
  bool value(std::string_view line, double* value, FieldCounts* counts = nullptr) const;

 private:
  explicit FieldExtractor(const FieldSpec& wanted) : wanted_(wanted) {}
  FieldSpec wanted_;
  std::unique_ptr<Pattern> pattern_;
};

}  // namespace recordfile
