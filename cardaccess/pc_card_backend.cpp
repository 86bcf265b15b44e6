#include "cardaccess/pc_card_backend.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cardaccess/card_access.h"
#include "cardaccess/kor_protocol.h"
#include "cardaccess/kor_transport.h"
#include "cardformat/card_layout.h"
#include "runtime/log.h"
#include "runtime/options.h"
#include "runtime/user_port.h"

namespace {

constexpr char kDevicePrefix[] = "\\\\.\\";
// Counts the prefix but not the terminating zero; a longer path is cut off by snprintf.
constexpr int kDeviceNameMax = 59;

// Whether the driver behind a handle accepts byte offsets of 4 GB and more.
// It is asked once per handle, at the first request that needs it.
enum class LargeOffsets { undetermined, supported, unsupported };

// The two handles are separate because the kor_ functions accept any handle, and the cached answer
// holds only for the one it was asked on. -1 means none.
struct DeviceState {
  int card_handle = -1;
  int capability_handle = -1;
  LargeOffsets large_offsets = LargeOffsets::undetermined;
};

DeviceState g_device;

// Runs at each successful open and at each close, since a handle number may be used again for
// another device, which must not inherit the old answer.
void reset_capability(int handle) {
  g_device.capability_handle = handle;
  g_device.large_offsets = LargeOffsets::undetermined;
}

// 0 when a request at a byte offset of 4 GB or more may go to the driver.
uint32_t large_offset_check(int handle) {
  if (g_device.capability_handle == handle) {
    if (g_device.large_offsets == LargeOffsets::supported) return 0;
    if (g_device.large_offsets == LargeOffsets::unsupported) return KOR_ERR_PARAMETER;
  }
  uint8_t raw[kKorDriverInfoSize] = {};
  uint32_t returned = 0;
  uint32_t code = kor_device_request(handle, kKorRequestDriverInfo, nullptr, 0, raw, sizeof raw, &returned);
  // A failed query caches nothing, so the next large offset asks the driver again.
  if (code != 0) return code;
  KorDriverInfo info;
  kor_decode_driver_info(raw, &info);
  g_device.capability_handle = handle;
  if (info.capabilities & kKorCapabilityLargeOffset) {
    g_device.large_offsets = LargeOffsets::supported;
    return 0;
  }
  g_device.large_offsets = LargeOffsets::unsupported;
  return KOR_ERR_PARAMETER;
}

// The index counts 16-bit words, so word 57 starts at byte 114.
uint16_t identify_word(const uint8_t* identify, int index) { return get_u16(identify + 2 * index); }

// Cylinders x heads x sectors per track, in 32 bits; when word 53 is set,
// the current capacity of words 57-58 instead.
uint32_t identify_capacity(const uint8_t* identify) {
  if (identify_word(identify, 53) != 0) {
    // Word 57 is the low half: 0x8000 there and 0x0001 in word 58 make 0x18000, or 98304 sectors.
    return uint32_t(identify_word(identify, 57)) | (uint32_t(identify_word(identify, 58)) << 16);
  }
  // The casts keep the product unsigned; 1000 cylinders, 16 heads and 63 sectors give 1008000.
  return uint32_t(identify_word(identify, 1)) * uint32_t(identify_word(identify, 3)) *
         uint32_t(identify_word(identify, 6));
}

// The open's checks after the device is open; false after reporting.
bool check_driver_and_card(int handle) {
  const uint16_t slot = tool_options().slot;

  uint8_t raw[kKorDriverInfoSize] = {};
  uint32_t returned = 0;
  uint32_t code = kor_device_request(handle, kKorRequestDriverInfo, nullptr, 0, raw, sizeof raw, &returned);
  if (code != 0) {
    error_code_report(code);
    return false;
  }
  KorDriverInfo info;
  kor_decode_driver_info(raw, &info);
  // A record of another length is not the KOR driver's information either.
  if (returned != kKorDriverInfoSize || std::strcmp(info.signature, "KOR") != 0) {
    error_message("no KOR driver");
    return false;
  }
  // Slots count from 0, so a count of 2 allows 0 and 1. The signed arithmetic turns a count of 0
  // into -1, which refuses even slot 0.
  if (int(slot) > int(info.slot_count) - 1) {
    error_message("slot %d not available", int(slot));
    return false;
  }
  log_line("%s V%d.%02d (API V%d.%02d)", info.driver_name, int(info.version_major), int(info.version_minor),
           int(info.interface_major), int(info.interface_minor));

  uint8_t slot_request[kKorSlotRequestSize];
  kor_encode_slot_request(slot, slot_request);
  uint8_t status[kKorCardStatusSize] = {};
  code = kor_device_request(handle, kKorRequestCardStatus, slot_request, sizeof slot_request, status, sizeof status,
                            &returned);
  if (code != 0) {
    error_code_report(code);
    return false;
  }
  if ((status[0] & kKorStatusCardInserted) == 0) {
    error_message("no card inserted");
    return false;
  }
  // One open serves both reading and writing, so a protected card is refused here even if only
  // reads would follow.
  if (status[0] & kKorStatusWriteProtected) {
    error_message("card is write-protected");
    return false;
  }

  uint8_t identify[kKorIdentifySize] = {};
  code = kor_device_request(handle, kKorRequestIdentify, slot_request, sizeof slot_request, identify, sizeof identify,
                            &returned);
  // The status request has already found a card, so this code gets its own message instead of the
  // general error report.
  if (code == KOR_ERR_MEDIA_ACCESS) {
    error_message("no ATA card");
    return false;
  }
  if (code != 0) {
    error_code_report(code);
    return false;
  }
  card_identity_line(identify);
  set_card_capacity(identify_capacity(identify));
  capacity_report();
  return true;
}

bool pc_open() {
  // A longer name would open the device of its first 59 characters.
  if (strlen(tool_options().driver) > size_t(kDeviceNameMax)) {
    report_too_long("driver", size_t(kDeviceNameMax));
    return false;
  }
  int handle = kor_device_open(tool_options().driver, false);
  if (handle < 0) return false;
  if (!check_driver_and_card(handle)) {
    // The front end arranges no close after a failed open; do not keep the
    // device open behind its back.
    kor_device_close(handle);
    return false;
  }
  g_device.card_handle = handle;
  return true;
}

bool pc_read(uint8_t* buffer, uint32_t sector) {
  uint32_t delivered = 0;
  // The sector is widened before multiplying, as the byte offset can exceed 32 bits: with 512-byte
  // sectors, sector 8388608 starts at exactly 4 GB.
  uint32_t code = kor_read_bytes(g_device.card_handle, tool_options().slot, uint64_t(sector) * kSectorSize, buffer,
                                 kSectorSize, &delivered);
  // A short read can come back with code 0; it becomes an error so that a partly filled buffer is
  // not taken for a sector.
  if (code == 0 && delivered != kSectorSize) code = KOR_ERR_READ_FAULT;
  if (code != 0) {
    error_code_report(code);
    return false;
  }
  return true;
}

bool pc_write(const uint8_t* buffer, uint32_t sector) {
  uint32_t accepted = 0;
  uint32_t code = kor_write_bytes(g_device.card_handle, tool_options().slot, uint64_t(sector) * kSectorSize, buffer,
                                  kSectorSize, &accepted);
  if (code == 0 && accepted != kSectorSize) code = KOR_ERR_WRITE_FAULT;
  if (code != 0) {
    error_code_report(code);
    return false;
  }
  return true;
}

bool pc_close() {
  kor_device_close(g_device.card_handle);
  // With -1 stored, a later read or write ends in KOR_ERR_NO_DEVICE without reaching the
  // transport.
  g_device.card_handle = -1;
  return true;
}

}  // namespace

// The order matters: open and close have the same signature, so swapping them would still compile.
const CardBackend kPcCardBackend = {pc_open, pc_read, pc_write, pc_close};

int kor_device_open(const char* name, bool add_prefix) {
  // A device name has at most kDeviceNameMax characters; the rest of a
  // longer one is cut off, as the platform would.
  std::string path = std::string(add_prefix ? kDevicePrefix : "") + (name ? name : "");
  path.resize(std::min(path.size(), size_t(kDeviceNameMax)));
  int handle = kor_transport().open(path.c_str());
  if (handle >= 0) reset_capability(handle);
  return handle;
}

uint32_t kor_device_request(int handle, uint32_t code, const void* input, uint32_t input_length, void* output,
                            uint32_t output_length, uint32_t* returned) {
  *returned = 0;
  if (handle < 0) return KOR_ERR_NO_DEVICE;
  uint32_t result = kor_transport().request(handle, code, static_cast<const uint8_t*>(input), input_length,
                                            static_cast<uint8_t*>(output), output_length, returned);
  // The transport may have set a count before it failed; clearing it lets callers rely on 0 after
  // any error.
  if (result != 0) *returned = 0;
  return result;
}

void kor_device_close(int handle) {
  if (handle >= 0) kor_transport().close(handle);
  // Clears the answer whichever handle is closed; for a device still open this costs one more
  // query at its next large offset.
  reset_capability(-1);
}

uint32_t kor_read_bytes(int handle, uint16_t slot, uint64_t offset, uint8_t* data, uint32_t length,
                        uint32_t* delivered) {
  *delivered = 0;
  if (offset >> 32) {
    uint32_t code = large_offset_check(handle);
    if (code != 0) return code;
  }
  KorTransfer transfer = {};
  transfer.access_mode = kKorAccessMode;
  transfer.slot = slot;
  transfer.offset = offset;
  uint8_t request[kKorReadRequestSize];
  kor_encode_read_request(transfer, request);
  // The data goes straight into the caller's buffer in a single request. Code 0 does not promise
  // the full length, so the caller must compare *delivered with it.
  return kor_device_request(handle, kKorRequestRead, request, sizeof request, data, length, delivered);
}

uint32_t kor_write_bytes(int handle, uint16_t slot, uint64_t offset, const uint8_t* data, uint32_t length,
                         uint32_t* accepted) {
  *accepted = 0;
  // Header and data travel as one block, so each piece is copied behind its header. The buffer
  // fits the largest piece and is reused for all of them; a length of 0 sends nothing and returns
  // 0.
  uint8_t* request = static_cast<uint8_t*>(std::calloc(1, kKorWriteHeaderSize + kKorMaxWritePiece));
  if (request == nullptr) return KOR_ERR_NO_MEMORY;

  uint32_t code = 0;
  uint32_t done = 0;
  while (done < length) {
    uint32_t piece = length - done < kKorMaxWritePiece ? length - done : kKorMaxWritePiece;
    uint64_t piece_offset = offset + done;  // 64 bits: the high part takes the carry
    // Tested for each piece, because a write that starts below 4 GB can cross the limit midway.
    // The pieces before it are already written by then.
    if (piece_offset >> 32) {
      code = large_offset_check(handle);
      if (code != 0) break;
    }
    KorTransfer transfer = {};
    transfer.access_mode = kKorAccessMode;
    transfer.write_guard = kKorWriteGuard;
    transfer.slot = slot;
    transfer.offset = piece_offset;
    transfer.byte_count = piece;
    kor_encode_write_header(transfer, request);
    std::memcpy(request + kKorWriteHeaderSize, data + done, piece);
    uint32_t returned = 0;
    code = kor_device_request(handle, kKorRequestWrite, request, kKorWriteHeaderSize + piece, nullptr, 0, &returned);
    // Leaves by break, not return, so that the buffer is freed; *accepted keeps the sum of the
    // earlier pieces.
    if (code != 0) break;
    *accepted += returned;
    // Advances by what was sent, while *accepted adds up what the driver reports. A shortfall
    // therefore shows only in *accepted, which pc_write() turns into KOR_ERR_WRITE_FAULT.
    done += piece;
  }
  std::free(request);
  return code;
}
