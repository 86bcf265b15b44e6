#include "recordfile/text_encoding.h"

#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace recordfile {

namespace {

bool continuation(uint8_t b) { return (b & 0xC0) == 0x80; }

// The first byte above 0x7F in p[from, n), or n. Sixteen bytes at a time
// where the processor has SSE2: most recorded text is ASCII throughout.
size_t first_high(const uint8_t* p, size_t from, size_t n) {
  size_t i = from;
#ifdef __SSE2__
  for (; i + 16 <= n; i += 16) {
    const int mask = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)));
    if (mask != 0) return i + size_t(__builtin_ctz(unsigned(mask)));
  }
#endif
  for (; i < n; ++i) {
    if (p[i] >= 0x80) return i;
  }
  return n;
}

// Whether p[0, n), shorter than the sequence its first byte begins, could
// still become a valid sequence with more bytes.
bool could_complete(const uint8_t* p, size_t n) {
  uint8_t bytes[4] = {p[0], 0x80, 0x80, 0x80};
  for (size_t i = 1; i < n; ++i) bytes[i] = p[i];
  // Fill the missing bytes with the smallest continuation the lead allows.
  if (p[0] == 0xE0 && n < 2) bytes[1] = 0xA0;
  if (p[0] == 0xF0 && n < 2) bytes[1] = 0x90;
  return utf8_sequence_length(bytes, 4) > n;
}

// Encodes p[0, n) onto out; with `final` false, a tail that the next piece
// may complete is left: returns the bytes consumed.
size_t encode(const uint8_t* p, size_t n, TextEncoding encoding, bool final, std::string* out) {
  if (encoding == TextEncoding::raw) {
    out->append(reinterpret_cast<const char*>(p), n);
    return n;
  }
  size_t i = first_high(p, 0, n);
  out->append(reinterpret_cast<const char*>(p), i);
  if (i == n) return n;
  // Room for the worst case, every byte two, and 16 for the stores below;
  // written through a pointer, as recorded noise has a byte above 0x7F
  // every other byte.
  const size_t start = out->size();
  out->resize(start + 2 * (n - i) + 16);
  char* const base = out->data() + start;
  char* w = base;
  size_t consumed = n;
  const bool utf8 = encoding == TextEncoding::utf8;
  while (i < n) {
#ifdef __SSE2__
    // Sixteen bytes at a time while at least three more follow them, so
    // that a sequence that begins among them can be told whole.
    if (i + 16 + 3 <= n) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      if (_mm_movemask_epi8(v) == 0) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(w), v);
        w += 16;
        i += 16;
        continue;
      }
      // A block with bytes above 0x7F. Where a UTF-8 sequence may begin (a
      // lead byte before a continuation byte; rare in noise) the sequences
      // are told byte by byte; the other bytes are placed without a branch
      // and without waiting for one another: byte j goes to j plus the
      // number of bytes before it that become two.
      unsigned expand = unsigned(_mm_movemask_epi8(v));
      if (utf8) {
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 1));
        const __m128i lead =
            _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(char(0xC1))), _mm_cmplt_epi8(v, _mm_set1_epi8(char(0xF5))));
        const __m128i follows = _mm_cmplt_epi8(next, _mm_set1_epi8(char(0xC0)));
        unsigned leads = unsigned(_mm_movemask_epi8(_mm_and_si128(lead, follows)));
        bool crosses = false;
        for (; leads != 0; leads &= leads - 1) {
          const unsigned j = unsigned(__builtin_ctz(leads));
          const size_t length = utf8_sequence_length(p + i + j, n - i - j);
          if (length == 0) continue;
          if (j + length > 16) {
            crosses = true;
            break;
          }
          expand &= ~(((1u << length) - 1) << j);  // kept as they are
        }
        if (crosses) {
          // A sequence runs on past the block: byte by byte up to its end.
          const size_t end = i + 16;
          while (i < end) {
            const uint8_t b = p[i];
            const size_t length = b >= 0xC2 && b <= 0xF4 ? utf8_sequence_length(p + i, n - i) : 0;
            if (length > 0) {
              memcpy(w, p + i, length);
              w += length;
              i += length;
            } else if (b < 0x80) {
              *w++ = char(b);
              ++i;
            } else {
              *w++ = char(0xC0 | (b >> 6));
              *w++ = char(0x80 | (b & 0x3F));
              ++i;
            }
          }
          continue;
        }
      }
      unsigned before = 0;  // bytes before j that become two
      for (unsigned j = 0; j < 16; ++j) {
        const unsigned b = p[i + j];
        const unsigned two = (expand >> j) & 1;
        const unsigned lead = 0xC0u | (b >> 6);
        char* at = w + j + before;
        at[0] = char(b ^ ((b ^ lead) & (0u - two)));  // the byte, or the first of its two
        at[1] = char(0x80 | (b & 0x3F));              // its second, or overwritten by the next
        before += two;
      }
      w += 16 + before;
      i += 16;
      continue;
    }
#endif
    const uint8_t b = p[i];
    if (b < 0x80) {
      *w++ = char(b);
      ++i;
      continue;
    }
    if (utf8 && b >= 0xC2 && b <= 0xF4) {
      const size_t length = utf8_sequence_length(p + i, n - i);
      if (length > 0) {
        memcpy(w, p + i, length);
        w += length;
        i += length;
        continue;
      }
      if (!final && n - i < 4 && could_complete(p + i, n - i)) {
        consumed = i;
        break;
      }
    }
    *w++ = char(0xC0 | (b >> 6));
    *w++ = char(0x80 | (b & 0x3F));
    ++i;
  }
  out->resize(start + size_t(w - base));
  return consumed;
}

}  // namespace

std::optional<TextEncoding> parse_text_encoding(std::string_view name) {
  if (name == "utf8") return TextEncoding::utf8;
  if (name == "latin1") return TextEncoding::latin1;
  if (name == "raw") return TextEncoding::raw;
  return std::nullopt;
}

std::string_view text_encoding_name(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::utf8: return "utf8";
    case TextEncoding::latin1: return "latin1";
    case TextEncoding::raw: break;
  }
  return "raw";
}

size_t utf8_sequence_length(const uint8_t* p, size_t n) {
  if (n == 0) return 0;
  const uint8_t b = p[0];
  if (b < 0x80) return 1;
  size_t length = 0;
  uint8_t low = 0x80, high = 0xBF;  // the range of the second byte
  if (b >= 0xC2 && b <= 0xDF) {
    length = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    length = 3;
    if (b == 0xE0) low = 0xA0;   // no overlong forms
    if (b == 0xED) high = 0x9F;  // no surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    length = 4;
    if (b == 0xF0) low = 0x90;   // no overlong forms
    if (b == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  if (n < length || p[1] < low || p[1] > high) return 0;
  for (size_t i = 2; i < length; ++i) {
    if (!continuation(p[i])) return 0;
  }
  return length;
}

size_t next_character(const uint8_t* p, size_t n, TextEncoding encoding, char32_t* character) {
  const size_t length = encoding == TextEncoding::latin1 ? 1 : utf8_sequence_length(p, n);
  if (length <= 1) {
    *character = p[0];
    return 1;
  }
  static const uint8_t kLeadMask[] = {0, 0, 0x1F, 0x0F, 0x07};
  char32_t c = p[0] & kLeadMask[length];
  for (size_t i = 1; i < length; ++i) c = (c << 6) | (p[i] & 0x3F);
  *character = c;
  return length;
}

bool is_ascii(std::string_view bytes) {
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  return first_high(p, 0, bytes.size()) == bytes.size();
}

void append_text(std::string* out, std::string_view bytes, TextEncoding encoding) {
  encode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), encoding, true, out);
}

std::string as_text(std::string_view bytes, TextEncoding encoding) {
  std::string out;
  out.reserve(bytes.size());
  append_text(&out, bytes, encoding);
  return out;
}

void TextEncoder::add(std::string_view bytes, std::string* out) {
  // A held-back tail takes byte after byte until it is decided.
  while (!held_.empty() && !bytes.empty()) {
    held_.push_back(bytes.front());
    bytes.remove_prefix(1);
    held_.erase(0, encode(reinterpret_cast<const uint8_t*>(held_.data()), held_.size(), encoding_, false, out));
  }
  if (bytes.empty()) return;
  const size_t used = encode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), encoding_, false, out);
  held_.assign(bytes.substr(used));
}

void TextEncoder::finish(std::string* out) {
  encode(reinterpret_cast<const uint8_t*>(held_.data()), held_.size(), encoding_, true, out);
  held_.clear();
}

}  // namespace recordfile
