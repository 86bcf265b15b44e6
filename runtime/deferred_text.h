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
// What it buys, from bench/harvest_bench.sh (a fully recorded 1 GiB card
// from the page cache, 4.3 million records, best of 3 on a loaded 15-core
// machine, two runs each): with the kept texts harvest reads the card raw
// in 0.50-0.52 s (1.4 x cp) and into /dev/null in 0.31-0.34 s; with every
// text formatted when it is sent (the console port's keep_status_v without
// deferred_keep), in 1.03-1.15 s (3.0-3.2 x cp, over the 1.5 x target)
// and 0.80-1.64 s. Binary and ascii output move the same way.
//
// Formats with positional arguments (%1$d), %n, %m, wide characters or
// texts (%lc, %ls), more than kDeferredMaxArgs arguments or more than
// kDeferredMaxFormat characters cannot be kept; deferred_capture() then
// returns false and the caller formats at once.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstring>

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
  uint8_t stars;  // '*' width and precision arguments before the value (0 to 2)
  int precision;  // -1: none; -2: given by the last '*'; else the digits' value
};

union DeferredValue {
  long long integer;
  double real;
  long double long_real;
  const void* pointer;
  size_t string_offset;  // into DeferredText::strings; SIZE_MAX for a null pointer
};

struct DeferredText {
  // What every capture touches comes first, in as few cache lines as can
  // be: a scan that sends a text per record streams its data through the
  // cache between two captures.
  const char* format_seen = nullptr;  // the caller's pointer of the copy below
  size_t format_length = 0;
  size_t conversion_count = 0;
  size_t strings_used = 0;
  bool has_strings = false;
  bool only_int_long = false;  // every conversion reads an int or a long, without '*'
  uint8_t long_mask = 0;       // with only_int_long: bit k set when conversion k reads a long
  bool parsed = false;
  bool captured = false;
  // format_seen lies in the program's read-only image (string literals):
  // its bytes cannot change, so the same pointer is the same format.
  bool format_fixed = false;
  DeferredConversion conversions[kDeferredMaxArgs];
  DeferredValue values[kDeferredMaxArgs];  // the captured arguments, in order
  int stars[kDeferredMaxArgs][2];          // and their '*' arguments

  // The parsed format's copy (kept across captures, so that the same
  // format is parsed once) and the captured %s texts.
  char format[kDeferredMaxFormat];
  char strings[kDeferredMaxStrings];
};

// The out-of-line parts of the two calls below.
bool deferred_parse(DeferredText* text, const char* format);
bool deferred_capture_any(DeferredText* text, va_list args);

// True when the n bytes at p lie in a read-only segment of the program's
// own image, which stays mapped and unwritten for the whole run.
bool deferred_in_fixed_memory(const void* p, size_t n);

// Makes `format` the text's format: parses it, or keeps the parse when it
// is the format of the last call (also in content, terminator included: a
// caller may reuse a buffer for another format, perhaps a shorter one that
// ends where its memory does, so the compare stops at its terminator; a
// literal of the program itself cannot change, so its pointer suffices).
// False when the format cannot be kept (see above). Consumes no argument.
inline bool deferred_prepare(DeferredText* text, const char* format) {
  text->captured = false;
  if (text->parsed && text->format_seen == format &&
      (text->format_fixed || std::strncmp(format, text->format, text->format_length + 1) == 0)) {
    return true;
  }
  return deferred_parse(text, format);
}

// True when the prepared format has %s conversions: only then can a
// capture fail, after it has consumed arguments.
inline bool deferred_has_texts(const DeferredText& text) { return text.has_strings; }

// Keeps the arguments in `args` (consumed) for a prepared format that reads
// only int and long values (only_int_long).
inline void deferred_capture_int_long(DeferredText* text, va_list args) {
  const unsigned mask = text->long_mask;
  for (size_t k = 0; k < text->conversion_count; ++k) {
    text->values[k].integer = (mask >> k) & 1u ? va_arg(args, long) : va_arg(args, int);
  }
  text->captured = true;
}

// Keeps the arguments in `args` (consumed) for the prepared format. False
// when its %s texts do not fit (never without %s); nothing is kept then.
inline bool deferred_capture(DeferredText* text, va_list args) {
  if (!(text->parsed && text->only_int_long)) return deferred_capture_any(text, args);
  deferred_capture_int_long(text, args);
  return true;
}

// Prepare and capture in one step for the common case of a progress text
// sent again and again: `format` is the last call's format, a literal of the
// program, and reads only int and long values. Then keeps the arguments in
// `args` (consumed) and returns true; otherwise does nothing, consumes no
// argument and returns false.
inline bool deferred_keep_same_literal(DeferredText* text, const char* format, va_list args) {
  if (!(text->format_seen == format && text->format_fixed && text->parsed && text->only_int_long)) {
    return false;
  }
  deferred_capture_int_long(text, args);
  return true;
}

// Keeps `format` and its arguments for a later deferred_render(), in one
// step: the last call's literal format with new numbers (the inline path
// above), else the format prepared and its arguments captured. True when
// the text is kept (`args` consumed). False when it cannot be kept: the
// format is one that cannot be kept, or its %s texts do not fit. `args` is
// then untouched, so the caller formats it at once, and nothing is kept (an
// earlier kept text is gone too).
bool deferred_keep_other(DeferredText* text, const char* format, va_list args);
inline bool deferred_keep(DeferredText* text, const char* format, va_list args) {
  return deferred_keep_same_literal(text, format, args) || deferred_keep_other(text, format, args);
}

// Formats the kept text into `*buffer` (malloc'ed, grown with realloc as
// needed, capacity in `*capacity`). Returns the length, or -1 when memory
// ran out or nothing is kept.
long deferred_render(const DeferredText& text, char** buffer, size_t* capacity);

// Grows the malloc'ed `*buffer` (capacity in `*capacity`, nullptr and 0 for
// none yet) to at least `needed` bytes, keeping its contents; false when
// memory ran out, the buffer then unchanged.
bool deferred_reserve(char** buffer, size_t* capacity, size_t needed);

// Forgets the kept arguments (the parsed format stays).
inline void deferred_clear(DeferredText* text) { text->captured = false; }
