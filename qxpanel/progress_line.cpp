/*
 * Holds one line, as text or as a deferred format, until take() hands it out; a newer line
 * replaces it.
 */
#include "qxpanel/progress_line.h"

#include <cstdio>
#include <cstdlib>

ProgressLine::~ProgressLine() { std::free(rendered_); }

void ProgressLine::keepText(const char* prefix, const char* text) {
  // The prefix counts towards the limit: "ERROR: " leaves 248 of the 255 characters.
  std::snprintf(text_, sizeof text_, "%s%s", prefix, text);
  held_ = Held::text;
}

void ProgressLine::keepFormat(const char* format, va_list args) {
  if (deferred_keep(&deferred_, format, args)) {
    held_ = Held::deferred;
    return;
  }
  // A format that cannot be kept is formatted at once.
  std::vsnprintf(text_, sizeof text_, format, args);
  held_ = Held::text;
}

QString ProgressLine::take() {
  const Held held = held_;
  held_ = Held::none;
  if (held == Held::text) return QString::fromLocal8Bit(text_);
  if (held != Held::deferred) return QString();
  // The buffer is reused by later calls and freed in the destructor.
  const long length = deferred_render(deferred_, &rendered_, &renderedCapacity_);
  if (length < 0) return QString();
  return QString::fromLocal8Bit(rendered_, qsizetype(std::min<size_t>(size_t(length), kMaxLength)));
}
