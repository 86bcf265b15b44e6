// The logger link (see logger_link.h).
#include "cardaccess/logger_link.h"

#include <cstdio>
#include <cstring>

#include "cardaccess/logger_wire.h"
#include "cardaccess/permission_problem.h"
#include "cardaccess/serial_port.h"
#include "runtime/clock.h"
#include "runtime/log.h"
#include "runtime/user_port.h"

namespace {

LinkSettings g_settings = {};
uint8_t g_request[kRequestFrameMax] = {};
uint8_t g_reply[kReplyFrameMax] = {};
size_t g_reply_data = 0;  // data bytes of the last complete reply

// Waiting bytes discarded before a request: twice the longest reply, more
// than a late reply and its handshake bytes can leave behind.
constexpr size_t kStaleDiscardMax = 2 * kReplyFrameMax;

bool g_user_break = false;  // the current command's last wait ended with ESC

void report(WireFault fault, const char* text) {
  if (fault == WireFault::user_break) g_user_break = true;
  error_message("%s", text);
}

// After a failed attempt: ESC, or a port whose writes fail, ends the command
// at once. The wait or the port has said why.
bool command_ended() { return g_user_break || port_failed(); }

void read_settings() {
  for (const LinkSettingRule& rule : kLinkSettingRules) {
    uint32_t& setting = g_settings.*rule.field;
    if (setting != 0) continue;
    if (link_setting_from_environment(rule, &setting)) {
      log_line("%s = %lu %s", rule.variable, (unsigned long)setting, rule.unit);
    } else {
      setting = rule.fallback;
    }
  }
}

// Sends the request frame: check byte, discard waiting input, SOH, STX,
// frame, ACK.
bool send_request() {
  const size_t size = seal_frame(g_request, sizeof g_request);
  if (size == 0) return false;
  // A line that never stops sending would keep this loop going for ever:
  // past a bound the rest is left to the STX wait, which fails the attempt.
  uint8_t stale;
  for (size_t discarded = 0; discarded < kStaleDiscardMax && port_read_byte(&stale); ++discarded) {
  }
  return wire_send_request(g_request, size, g_settings.tsohstx, g_settings.tcmdack, report);
}

bool receive_reply() {
  const size_t size = wire_receive_reply(g_reply, g_settings.tcmdrsp, g_settings.tbytbyt, report);
  g_reply_data = size == 0 ? 0 : size - 1 - kFrameHeader;
  return size != 0;
}

bool run_command(size_t length, const uint8_t* bytes, size_t min_data) {
  if (length > 3) {
    // The caller's length must fit the frame: the check byte follows it.
    if (length > kRequestFrameMax - 1) return false;
    put_u16(g_request, uint16_t(length));
    std::memcpy(g_request + 3, bytes, length - 3);
  }
  g_user_break = false;
  for (int attempt = 0; attempt < kCommandAttempts; ++attempt) {
    g_request[2] = uint8_t(g_reply[2] + 1);
    port_purge();
    if (!send_request()) {
      if (command_ended()) return false;
      continue;
    }
    if (receive_reply()) {
      uint8_t status = g_reply[3];
      if (status == kStatusOk || status == kStatusOkToo) {
        if (g_reply_data >= min_data) return true;
        // A successful status without the data the command must bring
        // would hand stale bytes of an earlier reply to the caller.
        error_message("reply too short (%u bytes)", unsigned(g_reply_data));
      }
    } else if (command_ended()) {
      return false;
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

bool link_open(const char* device) {
  read_settings();
  uint32_t baud = link_port_baud(g_settings.baudrate, g_settings.maxrate);
  const bool opened = device != nullptr && *device ? port_open_device(g_settings.port, device, baud, "8N1")
                                                   : port_open(g_settings.port, baud, "8N1");
  if (!opened) {
    char text[1024];
    snprintf(text, sizeof text, "error opening COM%lu: %s", (unsigned long)g_settings.port, port_error());
    error_message("%s", text);
    // A port the user may not open: the front end's box says why and
    // what to do, not only that the card could not be opened.
    if (port_refused()) note_permission_problem(text);
    return false;
  }
  port_purge();
  return true;
}

uint8_t* link_request() { return g_request; }
const uint8_t* link_reply_data() { return g_reply + kFrameHeader; }
size_t link_reply_data_length() { return g_reply_data; }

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
