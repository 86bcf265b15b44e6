#include "cardformat/record_text.h"

#include <array>
#include <cstdio>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "cardformat/record_format.h"

namespace {

constexpr std::array<char, 256> make_shown() {
  std::array<char, 256> shown{};
  for (unsigned b = 0; b < 256; ++b) shown[b] = shown_byte(uint8_t(b));
  return shown;
}
constexpr std::array<char, 256> kShown = make_shown();

size_t put_text(char* out, const char* text) {
  const size_t len = strlen(text);
  memcpy(out, text, len);
  return len;
}

}  // namespace

// Without branches on the bytes: recorded bytes are arbitrary, so a test
// per byte would be mispredicted half of the time. Sixteen bytes at a time
// where the processor has SSE2, the rest (and everything elsewhere) by
// table.
void show_bytes(char* out, const uint8_t* from, size_t count) {
  size_t done = 0;
#ifdef __SSE2__
  if (count >= 16) {
    const __m128i last_control = _mm_set1_epi8(0x1F);
    const __m128i del = _mm_set1_epi8(0x7F);
    const __m128i dot = _mm_set1_epi8('.');
    auto sixteen = [&](size_t at) {
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at));
      const __m128i control = _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(b, last_control), b), _mm_cmpeq_epi8(b, del));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at),
                       _mm_or_si128(_mm_andnot_si128(control, b), _mm_and_si128(control, dot)));
    };
    for (; done + 16 <= count; done += 16) sixteen(done);
    // The last sixteen bytes again, overlapping: the same bytes give the
    // same characters.
    if (done < count) sixteen(count - 16);
    return;
  }
#endif
  for (; done < count; ++done) out[done] = kShown[from[done]];
}

size_t ctrl_text(char* out, const uint8_t* data, size_t length) {
  const uint8_t code = length > 0 ? data[0] : 0;
  const uint8_t arg = length > 1 ? data[1] : 0;
  char text[32];
  switch (code) {
    case kCtrlInit: return put_text(out, "(init)");
    case kCtrlStart: snprintf(text, sizeof text, "(start V%d.%d)", arg >> 4, arg & 0x0F); return put_text(out, text);
    case kCtrlError: snprintf(text, sizeof text, "(error %d)", arg); return put_text(out, text);
    default: return put_text(out, "(?)");
  }
}
