// A printf-style text kept as its format and argument values and formatted
// only when it is needed.
//
// The console shows a progress text at most every few tens of
// milliseconds, while a scan may send one per record, millions a second.
// Formatting each of them would cost more than the scan; keeping the
// arguments costs a few nanoseconds. A kept text is formatted later
// exactly as vsnprintf() would have formatted it at capture time: numbers
// are kept by value and %s texts are copied.
//
// Formats with positional arguments (%1$d), %n, %m, wide characters or
// texts (%lc, %ls), more than kDeferredMaxArgs arguments or more than
// kDeferredMaxFormat characters cannot be kept; deferred_capture() then
// returns false and the caller formats at once.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

constexpr size_t kDeferredMaxArgs = 8;
constexpr size_t kDeferredMaxFormat = 256;
constexpr size_t kDeferredMaxStrings = 512;  // bytes of %s texts, NULs included

enum class DeferredKind : uint8_t {
  percent,  // "%%": no argument
  int_,     // d i o u x X c, also with hh or h (passed as int)
  long_,
  long_long,
  size,
  ptrdiff,
  intmax,
  double_,
  long_double,
  string,
  pointer,
};

struct DeferredConversion {
  uint16_t begin;  // the conversion's text in the format: [begin, end)
  uint16_t end;
  DeferredKind kind;
  uint8_t stars;     // '*' width and precision arguments before the value (0 to 2)
  int precision;     // -1: none; -2: given by the last '*'; else the digits' value
};

union DeferredValue {
  long long integer;
  double real;
  long double long_real;
  const void* pointer;
  size_t string_offset;  // into DeferredText::strings; SIZE_MAX for a null pointer
};

struct DeferredText {
  // The parsed format: a copy of it and its conversions. Kept across
  // captures, so that the same format is parsed once.
  const char* format_seen = nullptr;  // the caller's pointer of the copy below
  char format[kDeferredMaxFormat];
  size_t format_length = 0;
  DeferredConversion conversions[kDeferredMaxArgs];
  size_t conversion_count = 0;
  bool has_strings = false;
  bool parsed = false;

  // The captured arguments, in order (stars first, then the value).
  bool captured = false;
  int stars[kDeferredMaxArgs][2];
  DeferredValue values[kDeferredMaxArgs];
  char strings[kDeferredMaxStrings];
  size_t strings_used = 0;
};

// Makes `format` the text's format: parses it, or keeps the parse when it
// is the format of the last call. False when the format cannot be kept
// (see above). Consumes no argument.
bool deferred_prepare(DeferredText* text, const char* format);

// True when the prepared format has %s conversions: only then can a
// capture fail, after it has consumed arguments.
inline bool deferred_has_texts(const DeferredText& text) { return text.has_strings; }

// Keeps the arguments in `args` (consumed) for the prepared format. False
// when its %s texts do not fit (never without %s); nothing is kept then.
bool deferred_capture(DeferredText* text, va_list args);

// Formats the kept text into `*buffer` (malloc'ed, grown with realloc as
// needed, capacity in `*capacity`). Returns the length, or -1 when memory
// ran out or nothing is kept.
long deferred_render(const DeferredText& text, char** buffer, size_t* capacity);

// Forgets the kept arguments (the parsed format stays).
inline void deferred_clear(DeferredText* text) { text->captured = false; }
