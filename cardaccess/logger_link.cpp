// The logger link (see logger_link.h).
#include "cardaccess/logger_link.h"

#include <cstdlib>
#include <cstring>

#include "cardaccess/serial_port.h"
#include "runtime/clock.h"
#include "runtime/log.h"
#include "runtime/options.h"
#include "runtime/user_port.h"

namespace {

LinkSettings g_settings = {};
uint8_t g_request[kRequestFrameMax] = {};
uint8_t g_reply[kReplyFrameMax] = {};
size_t g_reply_data = 0;  // data bytes of the last complete reply

// Longest single wait on the port, so that key polls and deadlines are
// looked at often while the waiting itself uses next to no CPU.
constexpr int kPollSliceMs = 5;

// Waiting bytes discarded before a request: twice the longest reply, more
// than a late reply and its handshake bytes can leave behind.
constexpr size_t kStaleDiscardMax = 2 * kReplyFrameMax;

// Waits on the port until a byte may have arrived or the deadline is near.
void wait_slice(uint64_t deadline) {
  uint64_t now = monotonic_ms();
  int slice = kPollSliceMs;
  if (deadline > now && deadline - now < uint64_t(slice)) slice = int(deadline - now) + 1;
  port_wait(slice);
}

bool esc_pressed() {
  int code = 0;
  return key_poll(&code) && code == kKeyEsc;
}

struct SettingRule {
  uint32_t LinkSettings::*field;
  const char* variable;
  const char* unit;
  uint32_t low, high, fallback;
};

// In the order in which they are read.
const SettingRule kRules[] = {
    {&LinkSettings::port, "QX_COM", "", 1, 9, 1},
    {&LinkSettings::maxrate, "QX_MAXRATE", "Baud", 115200, 500000, 115200},
    {&LinkSettings::baudrate, "QX_BAUDRATE", "Baud", 600, 500000, 9600},
    {&LinkSettings::tsohstx, "QX_TSOHSTX", "ms", 100, 30000, 250},
    {&LinkSettings::tcmdack, "QX_TCMDACK", "ms", 100, 30000, 250},
    {&LinkSettings::tcmdrsp, "QX_TCMDRSP", "ms", 500, 30000, 10000},
    {&LinkSettings::tbytbyt, "QX_TBYTBYT", "ms", 100, 30000, 250},
};

void read_settings() {
  for (const SettingRule& rule : kRules) {
    uint32_t& setting = g_settings.*rule.field;
    if (setting != 0) continue;
    const char* text = std::getenv(rule.variable);
    // A negative value compares as a huge unsigned one, out of every range.
    uint32_t value = text ? uint32_t(parse_i32(text)) : 0;
    if (value < rule.low || value > rule.high) {
      setting = rule.fallback;
    } else {
      setting = value;
      log_line("%s = %lu %s", rule.variable, (unsigned long)value, rule.unit);
    }
  }
}

uint16_t frame_length(const uint8_t* frame) { return uint16_t(frame[0] | (frame[1] << 8)); }

// Waits for one byte from the logger.
bool wait_for_byte(uint8_t expected, uint32_t time_ms) {
  uint64_t deadline = monotonic_ms() + time_ms;
  for (;;) {
    uint8_t byte = 0;
    if (port_read_byte(&byte)) {
      if (byte == expected) return true;
      error_message("character error (0x%02X instead of 0x%02X)", byte, expected);
      return false;
    }
    if (esc_pressed()) {
      error_message("user break");
      return false;
    }
    if (monotonic_ms() > deadline) {
      error_message("timeout error (waiting for 0x%02X)", expected);
      return false;
    }
    wait_slice(deadline);
  }
}

bool run_command(size_t length, const uint8_t* bytes, size_t min_data) {
  if (length > 3) {
    // The caller's length must fit the frame: the check byte follows it.
    if (length > kRequestFrameMax - 1) return false;
    g_request[0] = uint8_t(length);
    g_request[1] = uint8_t(length >> 8);
    std::memcpy(g_request + 3, bytes, length - 3);
  }
  for (int attempt = 0; attempt < kCommandAttempts; ++attempt) {
    g_request[2] = uint8_t(g_reply[2] + 1);
    port_purge();
    if (!link_send_request()) continue;
    if (link_receive_reply()) {
      uint8_t status = g_reply[3];
      if (status == kStatusOk || status == kStatusOkToo) {
        if (g_reply_data >= min_data) return true;
        // A successful status without the data the command must bring
        // would hand stale bytes of an earlier reply to the caller.
        error_message("reply too short (%u bytes)", unsigned(g_reply_data));
      }
    }
    sleep_ms(5);
    error_message("command error %u", unsigned(g_reply[3]));
  }
  return false;
}

}  // namespace

const LinkSettings& link_settings() { return g_settings; }

void logger_link_port_settings(uint32_t port_number, uint32_t baud) {
  if (port_number != 0) g_settings.port = port_number;
  if (baud != 0) g_settings.baudrate = baud;
}

uint32_t link_port_baud(uint32_t baud, uint32_t maxrate) {
  uint32_t divisor = maxrate / 100;
  if (divisor == 0) return baud;
  return uint32_t(baud * 1152u / divisor);
}

bool link_open() {
  read_settings();
  uint32_t baud = link_port_baud(g_settings.baudrate, g_settings.maxrate);
  if (!port_open(g_settings.port, baud, "8N1")) {
    error_message("error opening COM%lu:", (unsigned long)g_settings.port);
    return false;
  }
  port_purge();
  return true;
}

uint8_t* link_request() { return g_request; }
const uint8_t* link_reply() { return g_reply; }
const uint8_t* link_reply_data() { return g_reply + 4; }
size_t link_reply_data_length() { return g_reply_data; }

bool link_send_request() {
  size_t length = frame_length(g_request);
  if (length > kRequestFrameMax - 1) return false;
  uint8_t check = 0;
  for (size_t i = 0; i < length; ++i) check ^= g_request[i];
  g_request[length] = check;
  // A line that never stops sending would keep this loop going for ever:
  // past a bound the rest is left to the STX wait, which fails the attempt.
  uint8_t stale;
  for (size_t discarded = 0; discarded < kStaleDiscardMax && port_read_byte(&stale); ++discarded) {
  }
  if (!port_write(&kSoh, 1)) return false;
  if (!wait_for_byte(kStx, g_settings.tsohstx)) return false;
  if (!port_write(g_request, length + 1)) return false;
  return wait_for_byte(kAck, g_settings.tcmdack);
}

bool link_receive_reply() {
  g_reply_data = 0;
  uint64_t deadline = monotonic_ms() + g_settings.tcmdrsp;
  size_t received = 0;
  for (;;) {
    uint8_t byte = 0;
    if (port_read_byte(&byte)) {
      // Checked before the byte is stored: the buffer holds exactly the
      // longest reply.
      if (received >= kReplyFrameMax) {
        error_message("receiver overflow");
        return false;
      }
      g_reply[received++] = byte;
      deadline = monotonic_ms() + g_settings.tbytbyt;
      if (received >= 2 && received > frame_length(g_reply)) break;
      continue;
    }
    if (monotonic_ms() > deadline) {
      error_message("receiver timeout");
      return false;
    }
    if (esc_pressed()) {
      error_message("user break");
      return false;
    }
    wait_slice(deadline);
  }
  uint8_t check = 0;
  for (size_t i = 0; i < received; ++i) check ^= g_reply[i];
  // A frame shorter than its own header (two zero bytes of line noise pass
  // the check) carries no status of its own.
  if (check != 0 || frame_length(g_reply) < 4) {
    error_message("receiver checksum");
    return false;
  }
  g_reply_data = frame_length(g_reply) - 4;
  return true;
}

bool link_command(size_t length, const uint8_t* bytes) { return run_command(length, bytes, 0); }

bool link_command_expect(size_t length, const uint8_t* bytes, size_t min_data) {
  return run_command(length, bytes, min_data);
}

void reset_logger_link() {
  g_settings = LinkSettings{};
  std::memset(g_request, 0, sizeof g_request);
  std::memset(g_reply, 0, sizeof g_reply);
  g_reply_data = 0;
}
