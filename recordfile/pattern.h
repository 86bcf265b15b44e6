// A compiled regular expression (Perl syntax, through PCRE2 with its JIT),
// for the search and the field extraction. Matches bytes, not characters:
// recorded data need not be valid text. Safe to use from several threads.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace recordfile {

class Pattern {
 public:
  struct Made {
    std::unique_ptr<Pattern> pattern;  // null on failure
    std::string error;                 // "bad regular expression at N: reason"
  };
  static Made make(std::string_view expression, bool ignore_case = false);
  ~Pattern();
  Pattern(const Pattern&) = delete;
  Pattern& operator=(const Pattern&) = delete;

  struct Span {
    size_t begin = 0;
    size_t end = 0;  // begin == end: empty, or a group that did not take part
    bool set = false;
  };
  // The first match in `subject` that begins at `from` or later: the whole
  // match in *whole and, when `group` is not 0 and `group_span` not null,
  // that capture group's span. False when there is none.
  bool find(std::string_view subject, size_t from, Span* whole, unsigned group = 0, Span* group_span = nullptr) const;

  // The number of capture groups.
  unsigned groups() const;

 private:
  Pattern() = default;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace recordfile
