// Keeping printf arguments by value and formatting them later.
//
// The format is parsed once into its conversions. A capture stores each
// conversion's '*' arguments and its value in the type the conversion
// reads; a render copies the literal text between the conversions and
// formats each conversion on its own with snprintf and the kept values,
// which gives the same characters as one vsnprintf of the whole format.
#include "runtime/deferred_text.h"

#include <link.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The count includes the closing '\0' that deferred_render() adds to its copy, so parse() accepts
// at most 63 characters.
constexpr size_t kMaxConversion = 64;  // characters of one conversion, "%-#08.3lld"

enum class Length { none, hh, h, l, ll, big_l, j, z, t };

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads digits at format[*i]; false when they are a position ("%1$d").
bool skip_number(const char* format, size_t* i, int* value) {
  long v = 0;
  while (is_digit(format[*i])) {
    // Once v has six digits it stops growing, so it stays at or below 999999 and fits an int;
    // further digits are still skipped.
    if (v < 100000) v = v * 10 + (format[*i] - '0');
    ++*i;
  }
  if (format[*i] == '$') return false;
  if (value) *value = int(v);
  return true;
}

// The kind of argument a conversion reads; false for what is not kept.
bool kind_of(char conversion, Length length, DeferredKind* kind) {
  // clang-format off
  switch (conversion) {
    case 'd': case 'i': case 'o': case 'u': case 'x': case 'X':
      switch (length) {
        // A char or short passed through "..." arrives as an int. The kept conversion text still
        // has its "hh" or "h", so snprintf narrows the value at render time.
        case Length::none: case Length::hh: case Length::h: *kind = DeferredKind::int_; return true;
        case Length::l: *kind = DeferredKind::long_; return true;
        case Length::ll: case Length::big_l: *kind = DeferredKind::long_long; return true;
        case Length::j: *kind = DeferredKind::intmax; return true;
        case Length::z: *kind = DeferredKind::size; return true;
        case Length::t: *kind = DeferredKind::ptrdiff; return true;
      }
      return false;
    case 'c':
      *kind = DeferredKind::int_;
      return length == Length::none;
    case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': case 'a': case 'A':
      if (length == Length::big_l) {
        *kind = DeferredKind::long_double;
        return true;
      }
      *kind = DeferredKind::double_;
      // A float arrives as a double, and "%lf" means the same as "%f" for printf.
      return length == Length::none || length == Length::l;
    case 's':
      *kind = DeferredKind::string;
      return length == Length::none;
    case 'p':
      *kind = DeferredKind::pointer;
      return length == Length::none;
    default:  // %n, %m, wide characters and anything unknown
      return false;
  }
  // clang-format on
}

// Fills `text` as it goes, so a refused format leaves it partly overwritten; deferred_parse()
// clears `parsed` first and sets it only after success.
bool parse(DeferredText* text, const char* format) {
  const size_t length = strnlen(format, kDeferredMaxFormat);
  if (length >= kDeferredMaxFormat) return false;
  memcpy(text->format, format, length + 1);
  text->format_length = length;
  text->conversion_count = 0;
  text->has_strings = false;
  // Stays false on each early return below; the true value is worked out only once all conversions
  // are known.
  text->only_int_long = false;
  const char* f = text->format;
  for (size_t i = 0; i < length; ++i) {
    if (f[i] != '%') continue;
    DeferredConversion c{};
    c.begin = uint16_t(i);
    // -1 stands for no precision, -2 for one taken from a '*' argument, and 0 or more is the
    // number written in the format.
    c.precision = -1;
    ++i;
    // "%%" takes a conversion slot although it reads no argument, so that the render can replace
    // its two characters with one.
    if (f[i] == '%') {
      c.kind = DeferredKind::percent;
    } else {
      while (f[i] != '\0' && strchr("-+ #0'I", f[i])) ++i;
      if (f[i] == '*') {
        ++c.stars;
        ++i;
      }
      // The width's value is not needed, as the render passes the conversion text on unchanged.
      // The call steps over the digits and refuses positions, also after a star ("%*1$d").
      if (!skip_number(f, &i, nullptr)) return false;
      if (f[i] == '.') {
        ++i;
        if (f[i] == '*') {
          ++c.stars;
          c.precision = -2;
          ++i;
          if (!skip_number(f, &i, nullptr)) return false;
        } else {
          // A '.' without digits means precision 0: "%.s" keeps no character of its text.
          c.precision = 0;
          if (!skip_number(f, &i, &c.precision)) return false;
        }
      }
      Length len = Length::none;
      // clang-format off
      switch (f[i]) {
        // Each case leaves i on the conversion letter; for "hh" and "ll" the comma expression
        // first steps over the extra letter.
        case 'h': len = f[i + 1] == 'h' ? (++i, Length::hh) : Length::h; ++i; break;
        case 'l': len = f[i + 1] == 'l' ? (++i, Length::ll) : Length::l; ++i; break;
        case 'q': len = Length::ll; ++i; break;
        case 'L': len = Length::big_l; ++i; break;
        case 'j': len = Length::j; ++i; break;
        case 'z': case 'Z': len = Length::z; ++i; break;
        case 't': len = Length::t; ++i; break;
        default: break;
      }
      // clang-format on
      if (!kind_of(f[i], len, &c.kind)) return false;
    }
    // The end lies one past the conversion letter: "%d" at offset 5 has begin 5 and end 7. A
    // format that stops inside a conversion, such as "50%", never gets here, since kind_of()
    // refuses the '\0'.
    c.end = uint16_t(i + 1);
    if (size_t(c.end - c.begin) >= kMaxConversion || text->conversion_count == kDeferredMaxArgs) return false;
    if (c.kind == DeferredKind::string) text->has_strings = true;
    text->conversions[text->conversion_count++] = c;
  }
  // True when each conversion reads exactly one int or long, with bit k of the mask set for a
  // long. "%08lu of %d" gives mask 1; a star, a %s or even a "%%" makes it false.
  text->only_int_long = true;
  text->long_mask = 0;
  for (size_t k = 0; k < text->conversion_count; ++k) {
    const DeferredConversion& c = text->conversions[k];
    if (c.stars != 0 || (c.kind != DeferredKind::int_ && c.kind != DeferredKind::long_)) text->only_int_long = false;
    if (c.kind == DeferredKind::long_) text->long_mask = uint8_t(text->long_mask | (1u << k));
  }
  return true;
}

// Copies the %s text `s` (at most `limit` bytes; limit < 0: all of it)
// into the kept strings. False when it does not fit.
bool keep_string(DeferredText* text, const char* s, int limit, DeferredValue* value) {
  if (s == nullptr) {
    // SIZE_MAX marks a null pointer, which is handed to snprintf again as null; it uses no string
    // room.
    value->string_offset = SIZE_MAX;
    return true;
  }
  const size_t room = kDeferredMaxStrings - text->strings_used;
  // With a precision the text need not end in '\0', so no byte past the limit may be read: "%.3s"
  // of "alpha" keeps "alp". Without one, the search stops at the room left.
  const size_t n = limit >= 0 ? strnlen(s, size_t(limit)) : strnlen(s, room);
  // n must be less than the room, because the '\0' needs a byte too. This also keeps strings_used
  // within the array, so the subtraction above cannot wrap.
  if (n >= room) return false;
  memcpy(text->strings + text->strings_used, s, n);
  text->strings[text->strings_used + n] = '\0';
  value->string_offset = text->strings_used;
  text->strings_used += n + 1;
  return true;
}

// The type T decides how snprintf receives the value, so it must be the one that the conversion
// reads. Star arguments go before it, the width ahead of the precision.
template <typename T>
int put(char* out, size_t room, const char* conversion, int stars, const int* star, T value) {
  switch (stars) {
    case 0: return snprintf(out, room, conversion, value);
    case 1: return snprintf(out, room, conversion, star[0], value);
    default: return snprintf(out, room, conversion, star[0], star[1], value);
  }
}

int put_conversion(const DeferredText& text, size_t k, const char* conversion, char* out, size_t room) {
  const DeferredConversion& c = text.conversions[k];
  const DeferredValue& v = text.values[k];
  const int* star = text.stars[k];
  switch (c.kind) {
    case DeferredKind::percent: return snprintf(out, room, "%%");
    // Integers are all kept in one wide field and cast back here. An unsigned value survives the
    // trip through the signed type with its bits unchanged.
    case DeferredKind::int_: return put(out, room, conversion, c.stars, star, int(v.integer));
    case DeferredKind::long_: return put(out, room, conversion, c.stars, star, long(v.integer));
    case DeferredKind::long_long: return put(out, room, conversion, c.stars, star, v.integer);
    case DeferredKind::size: return put(out, room, conversion, c.stars, star, size_t(v.integer));
    case DeferredKind::ptrdiff: return put(out, room, conversion, c.stars, star, ptrdiff_t(v.integer));
    case DeferredKind::intmax: return put(out, room, conversion, c.stars, star, intmax_t(v.integer));
    case DeferredKind::double_: return put(out, room, conversion, c.stars, star, v.real);
    case DeferredKind::long_double: return put(out, room, conversion, c.stars, star, v.long_real);
    case DeferredKind::pointer: return put(out, room, conversion, c.stars, star, v.pointer);
    case DeferredKind::string: {
      const char* s = v.string_offset == SIZE_MAX ? nullptr : text.strings + v.string_offset;
      return put(out, room, conversion, c.stars, star, s);
    }
  }
  return -1;
}

// The read-only loadable segments of the program's own image (not of
// shared libraries, which may be unloaded and their addresses reused).
struct FixedRange {
  uintptr_t begin;
  uintptr_t end;
};
// Segments beyond this number are left out; addresses in them then merely count as not fixed.
constexpr size_t kMaxFixedRanges = 8;
FixedRange g_fixed[kMaxFixedRanges];
size_t g_fixed_count = 0;
bool g_fixed_known = false;

int collect_fixed(struct dl_phdr_info* info, size_t, void*) {
  // The program itself comes first; stop after it.
  for (size_t i = 0; i < info->dlpi_phnum && g_fixed_count < kMaxFixedRanges; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    // Writable segments are skipped because text there can change while its address stays the
    // same.
    if (ph.p_type != PT_LOAD || (ph.p_flags & PF_W) != 0) continue;
    const uintptr_t begin = uintptr_t(info->dlpi_addr + ph.p_vaddr);
    g_fixed[g_fixed_count++] = FixedRange{begin, begin + uintptr_t(ph.p_memsz)};
  }
  // A value other than 0 ends dl_iterate_phdr after this first object.
  return 1;
}

}  // namespace

// True only when all n bytes at p lie within one collected segment. The segments are gathered at
// the first call and kept for the later ones.
bool deferred_in_fixed_memory(const void* p, size_t n) {
  if (!g_fixed_known) {
    g_fixed_known = true;
    dl_iterate_phdr(collect_fixed, nullptr);
  }
  const uintptr_t a = uintptr_t(p);
  for (size_t i = 0; i < g_fixed_count; ++i) {
    // Comparing n with the bytes left avoids an overflow in a + n. With 16 bytes left before the
    // end, n = 16 passes and n = 17 does not.
    if (a >= g_fixed[i].begin && a < g_fixed[i].end && n <= g_fixed[i].end - a) return true;
  }
  return false;
}

bool deferred_parse(DeferredText* text, const char* format) {
  text->captured = false;
  text->parsed = false;
  if (!parse(text, format)) return false;
  text->parsed = true;
  text->format_seen = format;
  // The extra byte is the format's '\0', which must lie in fixed memory as well for the whole text
  // to be unchangeable.
  text->format_fixed = deferred_in_fixed_memory(format, text->format_length + 1);
  return true;
}

// Reads the arguments in the order of the format and replaces the values of the previous capture.
// On failure `args` may be partly read, so a caller that still needs them must pass a copy.
bool deferred_capture_any(DeferredText* text, va_list args) {
  text->captured = false;
  if (!text->parsed) return false;
  text->strings_used = 0;
  for (size_t k = 0; k < text->conversion_count; ++k) {
    const DeferredConversion& c = text->conversions[k];
    for (int s = 0; s < c.stars; ++s) text->stars[k][s] = va_arg(args, int);
    DeferredValue& v = text->values[k];
    // The kinds that progress texts use most come first, without a jump.
    if (c.kind == DeferredKind::long_) {
      v.integer = va_arg(args, long);
      continue;
    }
    if (c.kind == DeferredKind::int_) {
      v.integer = va_arg(args, int);
      continue;
    }
    switch (c.kind) {
      case DeferredKind::percent:
      case DeferredKind::int_:   // read above
      case DeferredKind::long_:  // read above
        break;
      case DeferredKind::long_long: v.integer = va_arg(args, long long); break;
      case DeferredKind::size: v.integer = (long long)va_arg(args, size_t); break;
      case DeferredKind::ptrdiff: v.integer = va_arg(args, ptrdiff_t); break;
      case DeferredKind::intmax: v.integer = va_arg(args, intmax_t); break;
      case DeferredKind::double_: v.real = va_arg(args, double); break;
      case DeferredKind::long_double: v.long_real = va_arg(args, long double); break;
      case DeferredKind::pointer: v.pointer = va_arg(args, const void*); break;
      case DeferredKind::string: {
        int limit = c.precision;
        // The precision is the last star read: index 1 for "%*.*s", index 0 for "%.*s".
        if (limit == -2) limit = text->stars[k][c.stars - 1];  // a negative '*' precision is none
        if (!keep_string(text, va_arg(args, const char*), limit < 0 ? -1 : limit, &v)) return false;
        break;
      }
    }
  }
  // Set only after the last value is kept, so a capture that broke off cannot be rendered.
  text->captured = true;
  return true;
}

// Grows by doubling from at least 64, so a need of 100 gives 128. When realloc fails, the old
// buffer and capacity stay valid and remain the caller's.
bool deferred_reserve(char** buffer, size_t* capacity, size_t needed) {
  if (needed <= *capacity) return true;
  size_t grown = *capacity < 64 ? 64 : *capacity;
  while (grown < needed) grown *= 2;
  char* more = static_cast<char*>(realloc(*buffer, grown));
  if (more == nullptr) return false;
  *buffer = more;
  *capacity = grown;
  return true;
}

long deferred_render(const DeferredText& text, char** buffer, size_t* capacity) {
  if (!text.captured) return -1;
  size_t used = 0;
  size_t from = 0;  // start of the literal text before the next conversion
  // The extra round at k == conversion_count copies the literal text after the last conversion,
  // then leaves the loop.
  for (size_t k = 0; k <= text.conversion_count; ++k) {
    const size_t to = k < text.conversion_count ? text.conversions[k].begin : text.format_length;
    if (!deferred_reserve(buffer, capacity, used + (to - from) + 1)) return -1;
    memcpy(*buffer + used, text.format + from, to - from);
    used += to - from;
    if (k == text.conversion_count) break;
    const DeferredConversion& c = text.conversions[k];
    char conversion[kMaxConversion];
    memcpy(conversion, text.format + c.begin, c.end - c.begin);
    conversion[c.end - c.begin] = '\0';
    int n = put_conversion(text, k, conversion, *buffer + used, *capacity - used);
    if (n < 0) return -1;
    // snprintf returns the full length even when it cut the text. With 60 of 64 bytes used and n =
    // 10, 71 are needed: the buffer grows to 128 and the conversion is printed again over the cut
    // one.
    if (used + size_t(n) + 1 > *capacity) {
      if (!deferred_reserve(buffer, capacity, used + size_t(n) + 1)) return -1;
      n = put_conversion(text, k, conversion, *buffer + used, *capacity - used);
      if (n < 0) return -1;
    }
    used += size_t(n);
    from = c.end;
  }
  (*buffer)[used] = '\0';
  return long(used);
}

// Out of line, so that the inline path of deferred_keep() stays small.
__attribute__((noinline)) bool deferred_keep_other(DeferredText* text, const char* format, va_list args) {
  // No argument has been read when this fails, so `args` is still whole for the caller.
  if (!deferred_prepare(text, format)) return false;
  if (!deferred_has_texts(*text)) {
    deferred_capture(text, args);  // cannot fail without %s texts
    return true;
  }
  // Strings may not fit, which shows only after some arguments were read. Working on a copy leaves
  // `args` untouched, so the caller can still format the text directly.
  va_list copy;
  va_copy(copy, args);
  const bool kept = deferred_capture(text, copy);
  va_end(copy);
  return kept;
}
