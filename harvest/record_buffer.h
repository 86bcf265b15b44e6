// The one record in memory that the reading steps fill and the record file
// writers consume.
//
// The header fields lie in this order without gaps, immediately followed by
// the data, because a binary record file record is exactly the buffer's
// first 10 + length bytes (little-endian).
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t kRecordHeaderSize = 10;
constexpr size_t kRecordDataMax = 65535;

#pragma pack(push, 1)
struct RecordBuffer {
  uint32_t counter;  // records handed to the record file writer so far
  uint16_t crc;      // filled in by the binary writer
  uint16_t length;   // number of data bytes
  uint16_t type;     // card record type, or a record file type (option 1, comment 2)
  uint8_t data[kRecordDataMax];
};
#pragma pack(pop)

static_assert(sizeof(RecordBuffer) == kRecordHeaderSize + kRecordDataMax);
static_assert(offsetof(RecordBuffer, data) == kRecordHeaderSize);

// The process-wide record buffer of the reading operation.
RecordBuffer& record_buffer();

// Data byte i of the record, or 0 beyond its length: a record that is
// shorter than its type needs is read from its own bytes only.
inline uint8_t record_byte(const RecordBuffer& record, size_t i) { return i < record.length ? record.data[i] : 0; }
