// The logger back end: the card in the Quorvex logger, reached through the
// logger link. The logger reads and writes the card's sectors on command.
#include <cstring>

#include "cardaccess/card_access.h"
#include "cardaccess/logger_link.h"
#include "cardaccess/serial_port.h"
#include "runtime/clock.h"
#include "runtime/log.h"
#include "runtime/options.h"
#include "runtime/user_port.h"

namespace {

constexpr int kStartupTries = 16;
constexpr uint64_t kTryPeriodMs = 1000;
// The rest of a try's second is slept in pieces of this length at the
// console's terminal, or where no key can come, with ESC heard between
// them: about 20 wake-ups a second while the logger does not answer.
constexpr uint64_t kRestSliceMs = 50;
// Writes of one sector that the read-back may find wrong before the write
// fails.
constexpr int kWriteRounds = 3;

uint8_t slot_byte() { return uint8_t(tool_options().slot & 0xFF); }

bool slot_command(uint8_t code, size_t min_data) {
  const uint8_t bytes[2] = {code, slot_byte()};
  return link_command_expect(5, bytes, min_data);
}

// Waits for the logger to answer its version query. The failures of these
// tries are expected (the card is being re-inserted) and stay silent; ESC
// during a try, or a port that fails, ends the tries at once.
bool wait_for_logger() {
  const uint16_t prompt = tool_options().prompt;
  set_quiet(true);
  for (int attempt = 0; attempt < kStartupTries; ++attempt) {
    uint64_t started = monotonic_ms();
    if (prompt != 0 || attempt != 0) {
      plain_output("remove memorycard and insert it again");
      if (prompt != 0 && attempt == 0) {
        plain_output(", then press ENTER");
        // No more keys can come once standard input has ended: that ends
        // the wait like ESC instead of hanging.
        int key = wait_for_key("\x1b\r", kKeyEsc);
        if (key == kKeyEsc) {
          plain_output("\n");
          set_quiet(false);
          error_message("user break");
          return false;
        }
      }
      plain_output("\n");
    }
    const uint8_t version = kCmdVersion;
    if (link_command(4, &version)) {
      set_quiet(false);
      return true;
    }
    if (break_requested()) {
      set_quiet(false);
      error_message("user break");  // the wait's own report was silenced
      return false;
    }
    if (port_failed()) break;  // reported by the port, quiet or not
    // The rest of the try's second, with ESC heard (and the desktop's
    // window kept alive by the polls).
    while (monotonic_ms() - started <= kTryPeriodMs) {
      if (break_requested()) {
        set_quiet(false);
        error_message("user break");
        return false;
      }
      // Other ports (the desktop's Cancel, a pipe's answers) are asked
      // every millisecond, as before.
      const uint64_t slice = key_wait_fd() < 0 && !keys_exhausted() ? 1 : kRestSliceMs;
      const uint64_t left = started + kTryPeriodMs + 1 - monotonic_ms();
      sleep_ms(int(left < slice ? left : slice));
    }
  }
  set_quiet(false);
  return false;
}

// The device that `driver` names after its "****": a path ("****/dev/
// serial/by-id/usb-..."), else none (the COM port's device).
const char* driver_device() {
  const char* rest = tool_options().driver + 4;
  return rest[0] == '/' ? rest : nullptr;
}

bool lg_open() {
  if (!link_open(driver_device())) return false;
  if (!wait_for_logger()) return false;

  // The version text ends at its zero byte, or at the end of the reply.
  char version[kReplyFrameMax];
  size_t length = link_reply_data_length();
  std::memcpy(version, link_reply_data(), length);
  version[length] = '\0';
  log_line("%s", version);

  const uint16_t slot = tool_options().slot;
  if (slot != 0) {
    error_message("slot %d not available", int(slot));
    return false;
  }
  if (!slot_command(kCmdSelectSlot, 0)) return false;
  if (!slot_command(kCmdCardFlags, 1)) return false;
  const uint8_t flags = link_reply_data()[0];
  if (flags & kCardNotSupported) {
    error_message("card not supported");
    return false;
  }
  if (flags & kCardWriteProtected) {
    error_message("card is write-protected");
    return false;
  }
  if (!slot_command(kCmdIdentify, kSectorSize)) return false;
  uint8_t identify[kSectorSize];
  std::memcpy(identify, link_reply_data(), kSectorSize);
  card_identity_line(identify);

  if (!slot_command(kCmdCapacity, 4)) return false;
  set_card_capacity(get_u32(link_reply_data()));
  capacity_report();
  return true;
}

// Fills the request frame of a sector command: length, code, the sector
// parameters and, for a write, the data (the sequence number is set per
// attempt, the check byte when the frame is sent).
void fill_sector_request(uint8_t code, uint32_t sector, const uint8_t* data) {
  uint8_t* frame = link_request();
  const size_t params = kSectorParams + (data ? kSectorSize : 0);
  put_u16(frame, uint16_t(kFrameHeader + params));
  frame[3] = code;
  put_sector_params(frame + kFrameHeader, slot_byte(), sector);
  if (data) std::memcpy(frame + kFrameHeader + kSectorParams, data, kSectorSize);
}

bool lg_read(uint8_t* buffer, uint32_t sector) {
  fill_sector_request(kCmdReadSector, sector, nullptr);
  if (!link_command_expect(0, nullptr, kSectorSize)) return false;
  std::memcpy(buffer, link_reply_data(), kSectorSize);
  return true;
}

// The frame check is an exclusive-or of the bytes, which two equal changes
// on the line pass unnoticed: a write frame that reached the logger damaged
// but with a fitting check byte puts wrong data on the card, and the logger
// still answers success. So every write is read back and compared, and
// written again when the card holds something else. The command's own
// attempts cover a line that fails outright; these rounds cover a write
// that was taken but wrong. A difference that a rewrite mends is only
// logged; one that stays fails the write.
bool lg_write(const uint8_t* buffer, uint32_t sector) {
  for (int round = 1;; ++round) {
    fill_sector_request(kCmdWriteSector, sector, buffer);
    if (!link_command(0, nullptr)) return false;
    fill_sector_request(kCmdReadSector, sector, nullptr);
    if (!link_command_expect(0, nullptr, kSectorSize)) return false;
    if (std::memcmp(link_reply_data(), buffer, kSectorSize) == 0) return true;
    if (round == kWriteRounds) break;
    log_line("verify error at sector %lu, written again", (unsigned long)sector);
  }
  error_message("verify error at sector %lu", (unsigned long)sector);
  return false;
}

// The serial port stays open until port close: at program end, or when the
// desktop front end closes it after the operation.
bool lg_close() { return true; }

// A port whose writes fail reaches no card.
bool lg_unreachable() { return port_failed(); }

}  // namespace

const CardBackend kLoggerBackend = {lg_open, lg_read, lg_write, lg_close, nullptr, lg_unreachable};
