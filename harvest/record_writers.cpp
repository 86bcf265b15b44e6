#include "harvest/record_writers.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdio>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "cardformat/card_layout.h"
#include "cardformat/record_format.h"
#include "harvest/record_buffer.h"
#include "harvest/record_crc.h"

// The record buffer's fields are in the file's byte order.
static_assert(std::endian::native == std::endian::little);

namespace {

// How a DATA byte appears in the listing: control characters (0x00 to 0x1F
// and 0x7F) as ".", every other byte as itself.
constexpr std::array<char, 256> make_shown() {
  std::array<char, 256> shown{};
  for (unsigned b = 0; b < 256; ++b) shown[b] = (b < 0x20 || b == 0x7F) ? '.' : char(b);
  return shown;
}
constexpr std::array<char, 256> kShown = make_shown();

// The listing form of `count` DATA bytes. Without branches on the bytes:
// recorded bytes are arbitrary, so a test per byte would be mispredicted
// half of the time. Sixteen bytes at a time where the processor has SSE2,
// the rest (and everything elsewhere) by table.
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

// An ascii line is its data bytes and at most this many characters around
// them: "#" + 10 digits + " DATA " + LF, or "#" + 10 digits + " CTRL " +
// "(start V15.15)" + LF.
constexpr size_t kLineFrame = 32;
static_assert(kLineFrame + kRecordDataMax <= kOutputReserveMax);
static_assert(kRecordHeaderSize + kRecordDataMax <= kOutputReserveMax);

// "%08lu" of a 32-bit counter.
size_t put_counter(char* out, uint32_t value) {
  char digits[10];
  size_t n = 0;
  do {
    digits[n++] = char('0' + value % 10);
    value /= 10;
  } while (value != 0);
  size_t len = 0;
  for (size_t pad = n; pad < 8; ++pad) out[len++] = '0';
  while (n > 0) out[len++] = digits[--n];
  return len;
}

size_t put_text(char* out, const char* text) {
  size_t len = strlen(text);
  memcpy(out, text, len);
  return len;
}

size_t put_ctrl(char* out, const RecordBuffer& record) {
  char text[32];
  uint8_t code = record_byte(record, 0);
  uint8_t arg = record_byte(record, 1);
  switch (code) {
    case kCtrlInit: return put_text(out, "(init)");
    case kCtrlStart: snprintf(text, sizeof text, "(start V%d.%d)", arg >> 4, arg & 0x0F); return put_text(out, text);
    case kCtrlError: snprintf(text, sizeof text, "(error %d)", arg); return put_text(out, text);
    default: return put_text(out, "(?)");
  }
}

}  // namespace

size_t write_binary_record(OutputStream* file) {
  RecordBuffer& record = record_buffer();
  // The buffer is the file record: the CRC covers the length and type
  // fields and the data, and one copy takes header and data together.
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&record);
  record.crc = record_crc_update(kRecordCrcStart, bytes + offsetof(RecordBuffer, length), record.length + 4u);
  const size_t size = kRecordHeaderSize + record.length;
  uint8_t* to = output_reserve(file, size);
  if (to != nullptr) {
    memcpy(to, bytes, size);
    output_commit(file, size);
  }
  record.counter += 1;
  return to != nullptr ? size : 0;
}

size_t write_ascii_record(OutputStream* file) {
  RecordBuffer& record = record_buffer();
  const size_t room = kLineFrame + (record.type == kRecordData ? record.length : 0);
  char* out = reinterpret_cast<char*>(output_reserve(file, room));
  if (out == nullptr) {
    record.counter += 1;
    return 0;
  }
  size_t len = 0;
  out[len++] = '#';
  len += put_counter(out + len, record.counter);
  out[len++] = ' ';
  if (record.type == kRecordData) {
    len += put_text(out + len, "DATA ");
    show_bytes(out + len, record.data, record.length);
    len += record.length;
  } else if (record.type == kRecordCtrl) {
    len += put_text(out + len, "CTRL ");
    len += put_ctrl(out + len, record);
  } else {
    len += put_text(out + len, "????");
  }
  out[len++] = '\n';
  output_commit(file, len);
  record.counter += 1;
  return len;
}

size_t write_raw_record(OutputStream* file) {
  RecordBuffer& record = record_buffer();
  record.counter += 1;
  if (record.type != kRecordData) return record.length;
  uint8_t* to = output_reserve(file, record.length);
  if (to == nullptr) return 0;
  memcpy(to, record.data, record.length);
  output_commit(file, record.length);
  return record.length;
}
