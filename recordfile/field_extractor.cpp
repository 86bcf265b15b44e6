#include "recordfile/field_extractor.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace recordfile {

namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view text) {
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && (blank(text.back()) || text.back() == '\r' || text.back() == '\n')) text.remove_suffix(1);
  return text;
}

bool digit(char c) { return c >= '0' && c <= '9'; }

// A decimal number as described in the header, the whole of `text`.
bool parse_number(std::string_view text, double* value) {
  if (text.empty() || text.size() > 350) return false;
  size_t p = 0;
  if (text[p] == '+' || text[p] == '-') ++p;
  const std::string_view body = text.substr(p);
  const bool special = body == "inf" || body == "INF" || body == "Inf" || body == "infinity" || body == "nan" ||
                       body == "NAN" || body == "NaN";
  if (!special) {
    size_t digits = 0;
    while (p < text.size() && digit(text[p])) ++p, ++digits;
    if (p < text.size() && text[p] == '.') {
      ++p;
      while (p < text.size() && digit(text[p])) ++p, ++digits;
    }
    if (digits == 0) return false;
    if (p < text.size() && (text[p] == 'e' || text[p] == 'E')) {
      ++p;
      if (p < text.size() && (text[p] == '+' || text[p] == '-')) ++p;
      size_t exponent = 0;
      while (p < text.size() && digit(text[p])) ++p, ++exponent;
      if (exponent == 0) return false;
    }
    if (p != text.size()) return false;
  }
  // strtod needs a NUL; the checks above leave no locale-dependent form.
  char buffer[352];
  memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = '\0';
  errno = 0;
  char* end = nullptr;
  const double v = strtod(buffer, &end);
  if (end != buffer + text.size()) return false;
  *value = v;
  return true;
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
    if (!span.set) return false;
    *field = trim(line.substr(span.begin, span.end - span.begin));
    return true;
  }
  if (wanted_.delimiter == FieldDelimiter::spaces) {
    size_t p = 0;
    for (unsigned column = 1;; ++column) {
      while (p < line.size() && blank(line[p])) ++p;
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
    const size_t end = std::min(line.find(delimiter, p), line.size());
    if (column == wanted_.column) {
      *field = trim(line.substr(p, end - p));
      return true;
    }
    if (end >= line.size()) return false;
    p = end + 1;
  }
}

bool FieldExtractor::value(std::string_view line, double* value, FieldCounts* counts) const {
  std::string_view field;
  const bool ok = text(line, &field) && parse_number(field, value);
  if (counts != nullptr) {
    counts->lines += 1;
    (ok ? counts->values : counts->skipped) += 1;
  }
  return ok;
}

}  // namespace recordfile
