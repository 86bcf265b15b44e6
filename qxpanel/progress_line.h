// The newest line for the progress window, kept until the window shows it.
//
// An operation may send a status text after every record, millions a
// second, while the window shows one every few milliseconds. So a status
// text is kept as its format and arguments (runtime/deferred_text.h) and
// formatted only if it is still the newest when the window shows it;
// error lines and the empty line of a status clear are kept as text. A
// line holds at most 255 characters: a longer one is cut there.
#pragma once

#include <QString>
#include <cstdarg>
#include <cstddef>

#include "runtime/deferred_text.h"

class ProgressLine {
 public:
  static constexpr size_t kMaxLength = 255;

  ProgressLine() = default;
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // prefix + text.
  void keepText(const char* prefix, const char* text);
  // A printf format and its arguments; consumes `args`.
  void keepFormat(const char* format, va_list args);

  bool kept() const { return held_ != Held::none; }
  // The kept line, formatted and cut; afterwards none is kept. Empty when
  // none was kept, or its formatting ran out of memory.
  QString take();

 private:
  enum class Held { none, text, deferred };
  Held held_ = Held::none;
  char text_[kMaxLength + 1] = {};
  DeferredText deferred_;
  char* rendered_ = nullptr;  // deferred_ formatted (malloc'ed)
  size_t renderedCapacity_ = 0;
};
