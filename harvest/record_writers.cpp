#include "harvest/record_writers.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "cardformat/card_layout.h"
#include "cardformat/record_format.h"
#include "harvest/record_buffer.h"
#include "harvest/record_crc.h"

// The record buffer's fields are in the file's byte order.
static_assert(std::endian::native == std::endian::little);

namespace {

// The reading thread is the only one writing its files, so stdio's
// per-call locking is left out.

// How a DATA byte appears in the listing: control characters (0x00 to 0x1F
// and 0x7F) as ".", every other byte as itself.
constexpr std::array<char, 256> make_shown() {
  std::array<char, 256> shown{};
  for (unsigned b = 0; b < 256; ++b) shown[b] = (b < 0x20 || b == 0x7F) ? '.' : char(b);
  return shown;
}
constexpr std::array<char, 256> kShown = make_shown();

// Longest ascii line: "#" + 10 digits + " DATA " + 65535 bytes + LF.
char g_line[32 + kRecordDataMax];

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
    case kCtrlInit:
      return put_text(out, "(init)");
    case kCtrlStart:
      snprintf(text, sizeof text, "(start V%d.%d)", arg >> 4, arg & 0x0F);
      return put_text(out, text);
    case kCtrlError:
      snprintf(text, sizeof text, "(error %d)", arg);
      return put_text(out, text);
    default:
      return put_text(out, "(?)");
  }
}

}  // namespace

size_t write_binary_record(FILE* file) {
  RecordBuffer& record = record_buffer();
  // The buffer is the file record: the CRC covers the length and type
  // fields and the data, and one write takes header and data together.
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&record);
  record.crc = record_crc_update(kRecordCrcStart, bytes + offsetof(RecordBuffer, length), record.length + 4u);
  const size_t size = kRecordHeaderSize + record.length;
  const bool ok = fwrite_unlocked(bytes, 1, size, file) == size;
  record.counter += 1;
  return ok ? size : 0;
}

size_t write_ascii_record(FILE* file) {
  RecordBuffer& record = record_buffer();
  char* out = g_line;
  size_t len = 0;
  out[len++] = '#';
  len += put_counter(out + len, record.counter);
  out[len++] = ' ';
  if (record.type == kRecordData) {
    len += put_text(out + len, "DATA ");
    // By table: recorded bytes are arbitrary, so a test per byte would be
    // mispredicted half of the time.
    const size_t length = record.length;
    const uint8_t* from = record.data;
    for (size_t i = 0; i < length; ++i) out[len + i] = kShown[from[i]];
    len += length;
  } else if (record.type == kRecordCtrl) {
    len += put_text(out + len, "CTRL ");
    len += put_ctrl(out + len, record);
  } else {
    len += put_text(out + len, "????");
  }
  out[len++] = '\n';
  bool ok = fwrite_unlocked(out, 1, len, file) == len;
  record.counter += 1;
  return ok ? len : 0;
}

size_t write_raw_record(FILE* file) {
  RecordBuffer& record = record_buffer();
  size_t result = record.length;
  if (record.type == kRecordData && fwrite_unlocked(record.data, 1, record.length, file) != record.length) result = 0;
  record.counter += 1;
  return result;
}
