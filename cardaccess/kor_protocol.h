// The KOR PC Card driver's requests, their records, and the framing that
// carries one request and its answer over a device connection.
//
// Shared by the PC Card driver back end and the driver emulator, so both
// sides agree on every offset, limit and constant. Everything here is
// little-endian and packed.
//
// Framing (one request, one answer, in this order on a stream connection):
//
//   request  u32 magic "KORQ" | u32 code | u32 input length | u32 output capacity
//            | input bytes
//   answer   u32 magic "KORA" | u32 error code | u32 returned length
//            | data bytes
//
// The number of data bytes in an answer is not sent: it is the returned
// length cut to the output capacity of the request, and none at all when the
// error code is not 0 (kor_answer_data_length). So a driver that reports more
// bytes than were asked for never gets more than the capacity into the
// caller's buffer, and the caller sees the excess only in the returned length.
// Both sides refuse lengths above kKorMaxInput / kKorMaxOutput.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "cardformat/little_endian.h"

// --- Device control codes (device type 0xA000, buffered, any access) -------

constexpr uint32_t kKorRequestDriverInfo = 0xA0002804;  // no input, 48 bytes out
constexpr uint32_t kKorRequestCardStatus = 0xA0002808;  // slot request, 32 bytes out
constexpr uint32_t kKorRequestRead = 0xA000280C;        // read request, the data out
constexpr uint32_t kKorRequestWrite = 0xA0002810;       // write header + data, nothing out
constexpr uint32_t kKorRequestIdentify = 0xA0002820;    // slot request, 512 bytes out

// --- Record sizes -----------------------------------------------------------

constexpr uint32_t kKorDriverInfoSize = 48;
constexpr uint32_t kKorSlotRequestSize = 32;
constexpr uint32_t kKorCardStatusSize = 32;
constexpr uint32_t kKorIdentifySize = 512;
constexpr uint32_t kKorReadRequestSize = 32;
constexpr uint32_t kKorWriteHeaderSize = 36;
// Largest data piece of one write request.
constexpr uint32_t kKorMaxWritePiece = 32768;

// Access mode carried by every read and write request.
constexpr uint16_t kKorAccessMode = 2;
// The driver executes a write only when its header carries this value. It is
// no secret: it guards against stray requests, not against callers.
constexpr uint16_t kKorWriteGuard = 0x5AA5;

// Capability bit: the driver accepts byte offsets of 4 GB and more.
constexpr uint32_t kKorCapabilityLargeOffset = 0x01000000;

// Card status flags (byte 0 of the card status).
constexpr uint8_t kKorStatusWriteProtected = 0x01;
constexpr uint8_t kKorStatusCardInserted = 0x04;

// --- Error codes ------------------------------------------------------------
//
// What a failed request returns. The driver may return any other code too;
// the card access front end names these and shows others as numbers.

constexpr uint32_t KOR_ERR_PARAMETER = 0xC000000D;
constexpr uint32_t KOR_ERR_NO_DEVICE = 0xC000000E;
constexpr uint32_t KOR_ERR_BAD_REQUEST = 0xC0000010;
constexpr uint32_t KOR_ERR_BAD_SECTOR = 0xC0000015;
constexpr uint32_t KOR_ERR_NO_MEMORY = 0xC0000017;
constexpr uint32_t KOR_ERR_PROTECTED = 0xC00000A2;
constexpr uint32_t KOR_ERR_NOT_READY = 0xC00000A3;
constexpr uint32_t KOR_ERR_MEDIA_ACCESS = 0xC000016A;
constexpr uint32_t KOR_ERR_READ_FAULT = 0xE0000100;
constexpr uint32_t KOR_ERR_WRITE_FAULT = 0xE0000101;
constexpr uint32_t KOR_ERR_GENERAL = 0xE0000102;

// --- Framing limits ---------------------------------------------------------

constexpr uint32_t kKorRequestMagic = 0x51524F4B;  // "KORQ"
constexpr uint32_t kKorAnswerMagic = 0x41524F4B;   // "KORA"
constexpr size_t kKorRequestHeaderSize = 16;
constexpr size_t kKorAnswerHeaderSize = 12;
constexpr uint32_t kKorMaxInput = kKorWriteHeaderSize + kKorMaxWritePiece;
constexpr uint32_t kKorMaxOutput = 32768;

// --- Framing ----------------------------------------------------------------

struct KorRequestHeader {
  uint32_t code;
  uint32_t input_length;
  uint32_t output_capacity;
};

struct KorAnswerHeader {
  uint32_t error;            // 0 or a KOR_ERR_ code
  uint32_t returned_length;  // as the driver reports it
};

inline void kor_encode_request_header(const KorRequestHeader& h, uint8_t out[kKorRequestHeaderSize]) {
  put_u32(out, kKorRequestMagic);
  put_u32(out + 4, h.code);
  put_u32(out + 8, h.input_length);
  put_u32(out + 12, h.output_capacity);
}

// False when the magic is wrong or a length exceeds its limit.
inline bool kor_decode_request_header(const uint8_t in[kKorRequestHeaderSize], KorRequestHeader* h) {
  if (get_u32(in) != kKorRequestMagic) return false;
  h->code = get_u32(in + 4);
  h->input_length = get_u32(in + 8);
  h->output_capacity = get_u32(in + 12);
  return h->input_length <= kKorMaxInput && h->output_capacity <= kKorMaxOutput;
}

inline void kor_encode_answer_header(const KorAnswerHeader& h, uint8_t out[kKorAnswerHeaderSize]) {
  put_u32(out, kKorAnswerMagic);
  put_u32(out + 4, h.error);
  put_u32(out + 8, h.returned_length);
}

// False when the magic is wrong.
inline bool kor_decode_answer_header(const uint8_t in[kKorAnswerHeaderSize], KorAnswerHeader* h) {
  if (get_u32(in) != kKorAnswerMagic) return false;
  h->error = get_u32(in + 4);
  h->returned_length = get_u32(in + 8);
  return true;
}

// Data bytes that follow an answer header for a request of that capacity.
inline uint32_t kor_answer_data_length(const KorAnswerHeader& h, uint32_t output_capacity) {
  if (h.error != 0) return 0;
  return h.returned_length < output_capacity ? h.returned_length : output_capacity;
}

// --- Driver information (output of kKorRequestDriverInfo) -------------------

struct KorDriverInfo {
  char signature[5];         // offset 0, 4 bytes; "KOR" for a KOR driver
  char driver_name[17];      // offset 4, 16 bytes
  uint16_t version_major;    // offset 20
  uint16_t version_minor;    // offset 22
  uint32_t capabilities;     // offset 24
  uint16_t interface_major;  // offset 28
  uint16_t interface_minor;  // offset 30
  uint16_t slot_count;       // offset 32
};

// Texts end at their first zero byte or at the end of their field; the
// decoded copies are always terminated.
inline void kor_decode_driver_info(const uint8_t in[kKorDriverInfoSize], KorDriverInfo* info) {
  std::memset(info, 0, sizeof *info);
  for (int i = 0; i < 4 && in[i] != 0; ++i) info->signature[i] = char(in[i]);
  for (int i = 0; i < 16 && in[4 + i] != 0; ++i) info->driver_name[i] = char(in[4 + i]);
  info->version_major = get_u16(in + 20);
  info->version_minor = get_u16(in + 22);
  info->capabilities = get_u32(in + 24);
  info->interface_major = get_u16(in + 28);
  info->interface_minor = get_u16(in + 30);
  info->slot_count = get_u16(in + 32);
}

// Signature and name are cut to their fields (4 and 16 bytes, zero-padded).
inline void kor_encode_driver_info(const KorDriverInfo& info, uint8_t out[kKorDriverInfoSize]) {
  std::memset(out, 0, kKorDriverInfoSize);
  for (int i = 0; i < 4 && info.signature[i] != 0; ++i) out[i] = uint8_t(info.signature[i]);
  for (int i = 0; i < 16 && info.driver_name[i] != 0; ++i) out[4 + i] = uint8_t(info.driver_name[i]);
  put_u16(out + 20, info.version_major);
  put_u16(out + 22, info.version_minor);
  put_u32(out + 24, info.capabilities);
  put_u16(out + 28, info.interface_major);
  put_u16(out + 30, info.interface_minor);
  put_u16(out + 32, info.slot_count);
}

// --- Slot request (input of card status and identify) ----------------------

inline void kor_encode_slot_request(uint16_t slot, uint8_t out[kKorSlotRequestSize]) {
  std::memset(out, 0, kKorSlotRequestSize);
  put_u16(out, slot);
}
inline uint16_t kor_decode_slot_request(const uint8_t in[kKorSlotRequestSize]) { return get_u16(in); }

// --- Read and write requests -------------------------------------------------

struct KorTransfer {
  uint16_t access_mode;
  uint16_t write_guard;  // write requests only
  uint16_t slot;
  uint64_t offset;      // byte offset on the card
  uint32_t byte_count;  // write requests only
};

inline void kor_encode_read_request(const KorTransfer& t, uint8_t out[kKorReadRequestSize]) {
  std::memset(out, 0, kKorReadRequestSize);
  put_u16(out, t.access_mode);
  put_u32(out + 4, uint32_t(t.offset));
  put_u16(out + 8, t.slot);
  put_u32(out + 12, uint32_t(t.offset >> 32));
}

inline void kor_decode_read_request(const uint8_t in[kKorReadRequestSize], KorTransfer* t) {
  std::memset(t, 0, sizeof *t);
  t->access_mode = get_u16(in);
  t->offset = uint64_t(get_u32(in + 4)) | (uint64_t(get_u32(in + 12)) << 32);
  t->slot = get_u16(in + 8);
}

inline void kor_encode_write_header(const KorTransfer& t, uint8_t out[kKorWriteHeaderSize]) {
  std::memset(out, 0, kKorWriteHeaderSize);
  put_u16(out, t.access_mode);
  put_u16(out + 2, t.write_guard);
  put_u32(out + 8, uint32_t(t.offset));
  put_u32(out + 12, t.byte_count);
  put_u16(out + 16, t.slot);
  put_u32(out + 20, uint32_t(t.offset >> 32));
}

inline void kor_decode_write_header(const uint8_t in[kKorWriteHeaderSize], KorTransfer* t) {
  std::memset(t, 0, sizeof *t);
  t->access_mode = get_u16(in);
  t->write_guard = get_u16(in + 2);
  t->offset = uint64_t(get_u32(in + 8)) | (uint64_t(get_u32(in + 20)) << 32);
  t->byte_count = get_u32(in + 12);
  t->slot = get_u16(in + 16);
}
