#include "flasher/flasher_link.h"

#include <cstdio>
#include <cstring>

#include "cardaccess/serial_port.h"
#include "flasher/link_frame.h"
#include "runtime/clock.h"
#include "runtime/user_port.h"

namespace {

FlasherSettings g_settings = flasher_default_settings();
bool g_timeout_messages = true;
uint8_t g_request[kRequestFrameMax];
uint8_t g_reply[kReplyFrameMax];
size_t g_reply_size = 0;  // bytes of the last reception

void say(const char* text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
}

bool esc_pressed() {
  int key = 0;
  return key_poll(&key) && key == kKeyEsc;
}

// Sleeps until a byte may have arrived, at most until the deadline.
void wait_until(int64_t deadline) {
  int64_t left = deadline - int64_t(monotonic_ms());
  port_wait(left < 1 ? 1 : (left > 10 ? 10 : static_cast<int>(left)));
}

bool wait_for_byte(uint8_t expected, uint32_t time_ms) {
  const int64_t deadline = int64_t(monotonic_ms()) + time_ms;
  for (;;) {
    uint8_t byte = 0;
    if (port_read_byte(&byte)) {
      if (byte == expected) return true;
      std::printf("character error (0x%02X instead of 0x%02X)\n", byte, expected);
      std::fflush(stdout);
      return false;
    }
    if (esc_pressed()) {
      say("user break\n");
      return false;
    }
    if (int64_t(monotonic_ms()) > deadline) {
      if (g_timeout_messages) {
        std::printf("timeout error (waiting for 0x%02X)\n", expected);
        std::fflush(stdout);
      }
      return false;
    }
    wait_until(deadline);
  }
}

bool send_request(size_t frame_size) {
  port_write(&kSoh, 1);
  if (!wait_for_byte(kStx, g_settings.tsohstx)) return false;
  port_write(g_request, frame_size);
  return wait_for_byte(kAck, g_settings.tcmdack);
}

bool receive_reply() {
  int64_t deadline = int64_t(monotonic_ms()) + g_settings.tcmdrsp;
  g_reply_size = 0;
  for (;;) {
    uint8_t byte = 0;
    while (port_read_byte(&byte)) {
      if (g_reply_size == kReplyFrameMax) {
        say("receiver overflow\n");
        return false;
      }
      g_reply[g_reply_size++] = byte;
      deadline = int64_t(monotonic_ms()) + g_settings.tbytbyt;
      if (g_reply_size >= 2 && g_reply_size > frame_length_field(g_reply)) {
        // A frame shorter than its own header has no status byte of its own.
        if (frame_xor(g_reply, g_reply_size) != 0 || frame_length_field(g_reply) < 4) {
          say("receiver checksum\n");
          return false;
        }
        return true;
      }
    }
    if (int64_t(monotonic_ms()) > deadline) {
      say("receiver timeout\n");
      return false;
    }
    if (esc_pressed()) {
      say("user break\n");
      return false;
    }
    wait_until(deadline);
  }
}

}  // namespace

bool flasher_link_open(const FlasherSettings& settings) {
  g_settings = settings;
  g_timeout_messages = true;
  std::memset(g_reply, 0, sizeof g_reply);
  g_reply_size = 0;
  if (!port_open(settings.com, flasher_port_baud(settings), "8N1")) {
    std::printf("error opening COM%lu:\n", static_cast<unsigned long>(settings.com));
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
  const size_t frame_size = fill_request_frame(g_request, sequence, code, params, count);
  if (frame_size == 0) return false;
  if (!send_request(frame_size)) return false;
  if (!receive_reply()) return false;
  if (g_reply[3] != 0) {
    std::printf("command error %u\n", static_cast<unsigned>(g_reply[3]));
    std::fflush(stdout);
    return false;
  }
  return true;
}

const uint8_t* reply_data() { return g_reply + 4; }

size_t reply_data_size() {
  if (g_reply_size < 5) return 0;
  return g_reply_size - 5;
}

void reply_text(char* text, size_t size) {
  if (size == 0) return;
  size_t n = 0;
  const size_t available = reply_data_size();
  while (n + 1 < size && n < available && g_reply[4 + n] != '\0') {
    text[n] = static_cast<char>(g_reply[4 + n]);
    ++n;
  }
  text[n] = '\0';
}
