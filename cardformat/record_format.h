// The record stream in the data sectors.
//
// The record area is the 502 bytes after the sector header. A slot at even
// offset p holds u16 length (0..500), u8 type, then the data; the next slot
// starts at (p + length + 4) & ~1. Slots exist up to offset 498; a type of
// 0xFF ends the sector's records. A record whose data do not fit fills the
// area to its last byte and continues at offset 0 of the next sector as a
// continuation fragment (type 0x80, length = bytes still missing).
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t kRecordAreaOffset = 10;
constexpr size_t kRecordAreaSize = 502;
constexpr size_t kSlotHeaderSize = 3;
constexpr size_t kLastSlotOffset = 498;
constexpr uint16_t kMaxRecordLength = 500;

// Record types on the card.
constexpr uint8_t kRecordData = 3;
constexpr uint8_t kRecordCtrl = 4;
constexpr uint8_t kRecordContinuation = 0x80;
constexpr uint8_t kRecordFree = 0xFF;

// Record types of the record file only (16-bit there).
constexpr uint16_t kFileRecordStart = 0;
constexpr uint16_t kFileRecordOptions = 1;
constexpr uint16_t kFileRecordComment = 2;
constexpr uint16_t kFileRecordEnd = 0xFF;

// Control codes, byte 0 of a CTRL record.
constexpr uint8_t kCtrlInit = 1;
constexpr uint8_t kCtrlStart = 2;  // byte 1: version, major high nibble
constexpr uint8_t kCtrlError = 3;  // byte 1: error number

// True for the CTRL start record that begins a recording session (its
// `length` data bytes at `data`).
inline bool is_session_start(uint16_t type, const uint8_t* data, size_t length) {
  return type == kRecordCtrl && length > 0 && data[0] == kCtrlStart;
}

// Offset of the slot after the one at `offset` holding `length` data bytes.
inline size_t next_slot_offset(size_t offset, uint16_t length) { return (offset + length + 4) & ~size_t(1); }
