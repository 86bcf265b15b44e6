/*
 * Finds one field in a line of text, by column or by regular expression, and reads it as a number.
 * make() checks the specification first, so that text() can rely on a column of at least 1 or on a
 * compiled pattern with the wanted group. value() builds on text() and parse_number(), and keeps
 * the tally of lines with and without a number.
 */
#include "recordfile/field_extractor.h"

#include "recordfile/number_text.h"

namespace recordfile {

namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }

// Line ends are removed only at the back, so the last column of a CRLF line is clean: " 5\r\n"
// gives "5". The result is a view into the caller's text and lives no longer than it.
std::string_view trim(std::string_view text) {
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && (blank(text.back()) || text.back() == '\r' || text.back() == '\n')) text.remove_suffix(1);
  return text;
}

}  // namespace

std::optional<FieldDelimiter> parse_delimiter(std::string_view text) {
  if (text == ",") return FieldDelimiter::comma;
  if (text == ";") return FieldDelimiter::semicolon;
  if (text == "tab" || text == "\t") return FieldDelimiter::tab;
  if (text == "space" || text == "spaces" || text == " ") return FieldDelimiter::spaces;
  return std::nullopt;
}

FieldExtractor::Made FieldExtractor::make(const FieldSpec& wanted) {
  Made made;
  // The constructor is private, which rules out std::make_unique here.
  std::unique_ptr<FieldExtractor> extractor(new FieldExtractor(wanted));
  if (wanted.kind == FieldSpec::Kind::column) {
    if (wanted.column < 1) {
      made.error = "column must be 1 or more";
      return made;
    }
  } else {
    Pattern::Made pattern = Pattern::make(wanted.expression);
    if (!pattern.pattern) {
      made.error = pattern.error;
      return made;
    }
    // Group 0, the whole match, passes for any expression; with two groups, 3 is refused.
    if (wanted.group > pattern.pattern->groups()) {
      made.error = "the expression has no group " + std::to_string(wanted.group);
      return made;
    }
    extractor->pattern_ = std::move(pattern.pattern);
  }
  made.extractor = std::move(extractor);
  return made;
}

bool FieldExtractor::text(std::string_view line, std::string_view* field) const {
  if (wanted_.kind == FieldSpec::Kind::pattern) {
    Pattern::Span whole, group;
    if (!pattern_->find(line, 0, &whole, wanted_.group, &group)) return false;
    const Pattern::Span& span = wanted_.group == 0 ? whole : group;
    // A group can stay unset in a line that matches, as "(C)?" does when there is no C.
    if (!span.set) return false;
    *field = trim(line.substr(span.begin, span.end - span.begin));
    return true;
  }
  if (wanted_.delimiter == FieldDelimiter::spaces) {
    size_t p = 0;
    for (unsigned column = 1;; ++column) {
      while (p < line.size() && blank(line[p])) ++p;
      // Blanks at the end of the line open no further column: "a b " has two.
      if (p >= line.size()) return false;
      size_t end = p;
      while (end < line.size() && !blank(line[end])) ++end;
      if (column == wanted_.column) {
        *field = trim(line.substr(p, end - p));
        return true;
      }
      p = end;
    }
  }
  const char delimiter = wanted_.delimiter == FieldDelimiter::comma       ? ','
                         : wanted_.delimiter == FieldDelimiter::semicolon ? ';'
                                                                          : '\t';
  size_t p = 0;
  for (unsigned column = 1;; ++column) {
    // find() gives npos after the last delimiter; the minimum turns that into the line's end.
    const size_t end = std::min(line.find(delimiter, p), line.size());
    if (column == wanted_.column) {
      *field = trim(line.substr(p, end - p));
      return true;
    }
    // No delimiter is left, so there are no more columns. After a final delimiter one empty column
    // still follows: "1,2," has three.
    if (end >= line.size()) return false;
    p = end + 1;
  }
}

// On failure `*value` keeps what it held, so callers must look at the result first. An empty field
// is found by text() but refused by parse_number(), and so counts as skipped.
bool FieldExtractor::value(std::string_view line, double* value, FieldCounts* counts) const {
  std::string_view field;
  bool ok = text(line, &field);
  if (ok) {
    const std::optional<double> number = parse_number(field, wanted_.decimal);
    ok = number.has_value();
    if (ok) *value = *number;
  }
  // Each call adds one line and either one value or one skipped, so lines stays the sum of the
  // other two.
  if (counts != nullptr) {
    counts->lines += 1;
    (ok ? counts->values : counts->skipped) += 1;
  }
  return ok;
}

}  // namespace recordfile
