#include "harvest/record_writers.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "cardformat/card_layout.h"
#include "cardformat/record_format.h"
#include "harvest/record_buffer.h"
#include "harvest/record_crc.h"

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
  uint8_t header[kRecordHeaderSize];
  put_u16(header + 6, record.length);
  put_u16(header + 8, record.type);
  uint16_t crc = record_crc_update(kRecordCrcStart, header + 6, 4);
  record.crc = record_crc_update(crc, record.data, record.length);
  put_u32(header + 0, record.counter);
  put_u16(header + 4, record.crc);
  bool ok = fwrite_unlocked(header, 1, sizeof header, file) == sizeof header &&
            fwrite_unlocked(record.data, 1, record.length, file) == record.length;
  record.counter += 1;
  return ok ? kRecordHeaderSize + record.length : 0;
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
