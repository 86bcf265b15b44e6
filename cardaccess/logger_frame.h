// The wire format of the logger link: what the PC and the Quorvex logger
// send each other over the serial line, the logger serving as a card reader
// or taking new firmware. The PC-side link (logger_link.h), the firmware
// tool's link (flasher/flasher_link.h), the logger emulator (sim/logger/)
// and the tests' peer all build and take frames with these, so every side
// agrees on each byte. Header only: the emulator needs no library for it.
//
// One command is one exchange, the PC always being the master:
//
//   PC:     SOH                        (0x01)
//   logger: STX                        (0x02)
//   PC:     request frame
//   logger: ACK                        (0x06)
//   logger: reply frame
//
// Frames, little-endian, packed:
//
//   request: len(2) seq(1) command(1) parameters(len-4)  check(1)
//   reply:   len(2) seq(1) status(1)  data(len-4)        check(1)
//
// `len` counts the bytes before the check byte, itself included. The check
// byte is the exclusive-or of the bytes before it, so the exclusive-or of a
// whole frame is 0. Reply status 0 and 10 mean success to the card link;
// the firmware tool takes only 0. The sequence number of a request is the
// last reply's sequence byte plus one; the reply's number is not compared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "cardformat/card_layout.h"
#include "cardformat/little_endian.h"

// --- Control bytes -----------------------------------------------------------

constexpr uint8_t kSoh = 0x01;  // PC: a request follows
constexpr uint8_t kStx = 0x02;  // logger: send it
constexpr uint8_t kAck = 0x06;  // logger: taken, the reply follows

// --- Frame sizes -------------------------------------------------------------

constexpr size_t kFrameHeader = 4;        // length, sequence, command or status
constexpr size_t kRequestFrameMax = 523;  // the sector write: len 522 + check
constexpr size_t kReplyFrameMax = 528;
constexpr size_t kRequestParamsMax = kRequestFrameMax - kFrameHeader - 1;
constexpr size_t kReplyDataMax = kReplyFrameMax - kFrameHeader - 1;

// --- Command codes -----------------------------------------------------------

// The card reader's commands.
constexpr uint8_t kCmdVersion = 0x02;      // no parameters; reply: zero-terminated version text
constexpr uint8_t kCmdSelectSlot = 0x11;   // slot; reply: none
constexpr uint8_t kCmdCardFlags = 0x0A;    // slot; reply: the card flags (1 byte)
constexpr uint8_t kCmdIdentify = 0x0E;     // slot; reply: 512 bytes of ATA identify data
constexpr uint8_t kCmdCapacity = 0x0B;     // slot; reply: u32 number of sectors
constexpr uint8_t kCmdReadSector = 0x0C;   // sector parameters; reply: the 512 bytes
constexpr uint8_t kCmdWriteSector = 0x0D;  // sector parameters, the 512 bytes; reply: none
// The firmware tool's commands.
constexpr uint8_t kCmdFormat = 0x0F;        // file header (zero byte), 8-byte label
constexpr uint8_t kCmdCreateFile = 0x14;    // file header (zero byte), name and its zero; reply: file number
constexpr uint8_t kCmdFileData = 0x18;      // file header (file number), the data
constexpr uint8_t kCmdCloseFile = 0x1A;     // file number
constexpr uint8_t kCmdTakeFirmware = 0x09;  // no parameters

// --- Reply values ------------------------------------------------------------

// Card flags (reply byte 0 of kCmdCardFlags).
constexpr uint8_t kCardNotSupported = 0x02;
constexpr uint8_t kCardWriteProtected = 0x40;

// Reply status values that the card link counts as success.
constexpr uint8_t kStatusOk = 0;
constexpr uint8_t kStatusOkToo = 10;

// --- Parameters --------------------------------------------------------------

// Sector commands: slot, a zero byte, the sector number; a write then
// carries the sector's kSectorSize bytes.
constexpr size_t kSectorParams = 6;
constexpr size_t kSectorNumberAt = 2;
inline void put_sector_params(uint8_t* params, uint8_t slot, uint32_t sector) {
  params[0] = slot;
  params[1] = 0;
  put_u32(params + kSectorNumberAt, sector);
}

// File commands (format, create, data): the date-time word (FAT date, then
// FAT time, 16 bits each), one byte (zero, or the file number of file
// data), then the label, the name or the data.
constexpr size_t kDateTimeSize = 4;
constexpr size_t kFileHeader = kDateTimeSize + 1;
constexpr size_t kFormatLabelSize = 8;

// The firmware tool has the card formatted unless its sector 0 holds a
// master boot sector: 0xFA at byte 0 and the signature 0x55 0xAA at bytes
// 510 and 511. Formatting writes them.
inline bool has_master_boot_sector(const uint8_t* sector) {
  return sector[0] == 0xFA && sector[510] == 0x55 && sector[511] == 0xAA;
}
inline void put_master_boot_marks(uint8_t* sector) {
  sector[0] = 0xFA;
  sector[510] = 0x55;
  sector[511] = 0xAA;
}

// --- Frames ------------------------------------------------------------------

// The length field of a frame that holds at least two bytes.
inline size_t frame_length(const uint8_t* frame) { return get_u16(frame); }

// True once `received` bytes hold a whole frame: its length field and the
// bytes it counts, then the check byte.
inline bool frame_complete(const uint8_t* frame, size_t received) {
  return received >= 2 && received > frame_length(frame);
}

inline uint8_t frame_xor(const uint8_t* bytes, size_t count) {
  uint8_t check = 0;
  for (size_t i = 0; i < count; ++i) check ^= bytes[i];
  return check;
}

// Stores the check byte behind a frame whose length field is set, in a
// buffer of `capacity` bytes. Returns the frame's size (length + 1), or 0
// when the length leaves no room for the check byte or is shorter than the
// header.
inline size_t seal_frame(uint8_t* frame, size_t capacity) {
  const size_t length = frame_length(frame);
  if (length < kFrameHeader || length >= capacity) return 0;
  frame[length] = frame_xor(frame, length);
  return length + 1;
}

// Builds a whole frame into `frame` (`capacity` bytes): the length
// kFrameHeader + count, the sequence number, the command code (request) or
// status (reply), the `count` bytes and the check byte. Returns its size;
// 0 when it does not fit, in which case nothing is written.
inline size_t put_frame(uint8_t* frame, size_t capacity, uint8_t sequence, uint8_t code, const uint8_t* bytes,
                        size_t count) {
  if (count + kFrameHeader >= capacity) return 0;
  put_u16(frame, uint16_t(kFrameHeader + count));
  frame[2] = sequence;
  frame[3] = code;
  if (count > 0) std::memcpy(frame + kFrameHeader, bytes, count);
  return seal_frame(frame, capacity);
}
