// The binary record file, as harvest writes it: records one after the
// other without gaps, each a 10-byte header and its data, all fields
// little-endian:
//
//   offset 0  u32  counter: the record's number in the file, from 0
//   offset 4  u16  crc: record_crc over length, type and data
//   offset 6  u16  length: number of data bytes
//   offset 8  u16  type
//   offset 10      data
//
// The first record is the start-of-file record (type 0, length 0), so every
// binary record file begins with the same ten bytes. Then come the option
// record (type 1), the comment record (type 2), the card records (3 DATA,
// 4 CTRL, or any other type the card held) and the end-of-file record
// (type 0xFF). The type numbers are in cardformat/record_format.h, the CRC
// in cardformat/record_crc.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cardformat/record_format.h"

namespace recordfile {

constexpr size_t kHeaderSize = 10;
constexpr size_t kCounterOffset = 0;
constexpr size_t kCrcOffset = 4;
constexpr size_t kLengthOffset = 6;
constexpr size_t kTypeOffset = 8;
// The CRC covers the bytes from the length field to the end of the data.
constexpr size_t kCrcCoverageStart = kLengthOffset;

constexpr size_t kMaxDataLength = 65535;

// The data bytes that a record at `offset` whose bytes in the file end at
// `end` holds: its `length`, or fewer where the file (or a damaged region
// shorter than a header) ends first.
constexpr uint32_t data_bytes_held(uint64_t offset, uint64_t end, uint32_t length) {
  const uint64_t begin = offset + kHeaderSize;
  return uint32_t(end > begin ? (end - begin < length ? end - begin : length) : 0);
}

// The start-of-file record: counter 0, crc 0xC266, length 0, type 0.
constexpr size_t kSignatureSize = kHeaderSize;
constexpr uint8_t kSignature[kSignatureSize] = {0x00, 0x00, 0x00, 0x00, 0x66, 0xC2, 0x00, 0x00, 0x00, 0x00};

// The ascii listing: one line per card record, "#" and at least eight
// decimal digits (the counter), a space, then "DATA " and the shown bytes,
// "CTRL " and the control text, or "????"; each line ends with a LF.
constexpr char kAsciiDataTag[] = "DATA ";
constexpr char kAsciiCtrlTag[] = "CTRL ";
constexpr char kAsciiOtherTag[] = "????";

}  // namespace recordfile
