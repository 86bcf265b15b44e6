#include "harvest/record_writers.h"

#include <bit>
#include <cstddef>
#include <cstring>

#include "cardformat/card_layout.h"
#include "cardformat/record_crc.h"
#include "cardformat/record_format.h"
#include "cardformat/record_text.h"
#include "harvest/record_buffer.h"

// The record buffer's fields are in the file's byte order.
static_assert(std::endian::native == std::endian::little);

namespace {

// An ascii line is its data bytes and at most this many characters around
// them: "#" + 10 digits + " DATA " + LF, or "#" + 10 digits + " CTRL " +
// "(start V15.15)" + LF.
constexpr size_t kLineFrame = 32;
static_assert(1 + 10 + 6 + kCtrlTextMax + 1 <= kLineFrame);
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
    len += ctrl_text(out + len, record.data, record.length);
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
