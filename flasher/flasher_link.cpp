#include "flasher/flasher_link.h"

#include <cstdio>
#include <cstring>

#include "cardaccess/logger_wire.h"
#include "cardaccess/serial_port.h"
#include "runtime/user_port.h"

namespace {

LinkSettings g_settings = default_link_settings();
bool g_timeout_messages = true;
uint8_t g_request[kRequestFrameMax];
uint8_t g_reply[kReplyFrameMax];
size_t g_reply_size = 0;  // bytes of the last complete reply

void report(WireFault fault, const char* text) {
  if (fault == WireFault::timeout && !g_timeout_messages) return;
  hide_progress();  // its line end would land on the progress line
  std::printf("%s\n", text);
  std::fflush(stdout);
}

}  // namespace

LinkSettings flasher_settings_from_environment() {
  LinkSettings settings = default_link_settings();
  for (const LinkSettingRule& rule : kLinkSettingRules) {
    // rule.field is a pointer to member, which lets one loop fill every setting.
    if (!link_setting_from_environment(rule, &(settings.*rule.field))) continue;
    std::printf("%s = %lu %s\n", rule.variable, static_cast<unsigned long>(settings.*rule.field), rule.unit);
  }
  return settings;
}

bool flasher_link_open(const LinkSettings& settings) {
  g_settings = settings;
  g_timeout_messages = true;
  std::memset(g_reply, 0, sizeof g_reply);
  g_reply_size = 0;
  // DTR and flow control stay as the port has them; RTS is on while it is open.
  if (!port_open(settings.port, link_port_baud(settings.baudrate, settings.maxrate), "8N1", PortLines::kept)) {
    std::printf("error opening COM%lu: %s\n", static_cast<unsigned long>(settings.port), port_error());
    std::fflush(stdout);
    port_close();
    return false;
  }
  return true;
}

void flasher_link_close() { port_close(); }

void set_timeout_messages(bool on) { g_timeout_messages = on; }

bool flasher_command(uint8_t code, const uint8_t* params, size_t count) {
  const uint8_t sequence = static_cast<uint8_t>(g_reply[2] + 1);
  const size_t frame_size = put_frame(g_request, sizeof g_request, sequence, code, params, count);
  if (frame_size == 0) return false;
  if (!wire_send_request(g_request, frame_size, g_settings.tsohstx, g_settings.tcmdack, report)) return false;
  g_reply_size = wire_receive_reply(g_reply, g_settings.tcmdrsp, g_settings.tbytbyt, report);
  if (g_reply_size == 0) return false;
  if (g_reply[3] != kStatusOk) {
    hide_progress();
    std::printf("command error %u\n", static_cast<unsigned>(g_reply[3]));
    std::fflush(stdout);
    return false;
  }
  return true;
}

const uint8_t* reply_data() { return g_reply + kFrameHeader; }

// Without the test for 0 the unsigned subtraction would wrap to a huge size and reply_text would
// read past g_reply.
size_t reply_data_size() { return g_reply_size == 0 ? 0 : g_reply_size - kFrameHeader - 1; }

void reply_text(char* text, size_t size) {
  if (size == 0) return;
  size_t n = 0;
  const size_t available = reply_data_size();
  const uint8_t* data = reply_data();
  // n + 1 keeps one place free for the zero byte written after the loop.
  while (n + 1 < size && n < available && data[n] != '\0') {
    text[n] = static_cast<char>(data[n]);
    ++n;
  }
  text[n] = '\0';
}
