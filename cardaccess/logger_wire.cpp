// The PC's side of one exchange (see logger_wire.h).
#include "cardaccess/logger_wire.h"

#include <cstdio>

#include "cardaccess/logger_frame.h"
#include "cardaccess/serial_port.h"
#include "runtime/clock.h"
#include "runtime/user_port.h"

namespace {

// Longest single wait on the port, so that key polls and deadlines are
// looked at often while the waiting itself uses next to no CPU.
constexpr int kPollSliceMs = 5;

// Waits on the port until a byte may have arrived or the deadline is near.
void wait_slice(uint64_t deadline) {
  uint64_t now = monotonic_ms();
  int slice = kPollSliceMs;
  if (deadline > now && deadline - now < uint64_t(slice)) slice = int(deadline - now) + 1;
  port_wait(slice);
}

// Waits up to `time_ms` for the next byte; true when it is `expected`.
bool wait_for_byte(uint8_t expected, uint32_t time_ms, WireReport report) {
  const uint64_t deadline = monotonic_ms() + time_ms;
  char text[64];
  for (;;) {
    uint8_t byte = 0;
    if (port_read_byte(&byte)) {
      if (byte == expected) return true;
      std::snprintf(text, sizeof text, "character error (0x%02X instead of 0x%02X)", byte, expected);
      report(WireFault::character, text);
      return false;
    }
    if (break_requested()) {
      report(WireFault::user_break, "user break");
      return false;
    }
    if (monotonic_ms() > deadline) {
      std::snprintf(text, sizeof text, "timeout error (waiting for 0x%02X)", expected);
      report(WireFault::timeout, text);
      return false;
    }
    wait_slice(deadline);
  }
}

}  // namespace

bool wire_send_request(const uint8_t* frame, size_t size, uint32_t stx_ms, uint32_t ack_ms, WireReport report) {
  if (!port_write(&kSoh, 1)) return false;
  if (!wait_for_byte(kStx, stx_ms, report)) return false;
  if (!port_write(frame, size)) return false;
  return wait_for_byte(kAck, ack_ms, report);
}

size_t wire_receive_reply(uint8_t* frame, uint32_t first_ms, uint32_t byte_ms, WireReport report) {
  uint64_t deadline = monotonic_ms() + first_ms;
  size_t received = 0;
  for (;;) {
    uint8_t byte = 0;
    if (port_read_byte(&byte)) {
      // Checked before the byte is stored: the buffer holds exactly the
      // longest reply.
      if (received >= kReplyFrameMax) {
        report(WireFault::receiver_overflow, "receiver overflow");
        return 0;
      }
      frame[received++] = byte;
      deadline = monotonic_ms() + byte_ms;
      if (frame_complete(frame, received)) break;
      continue;
    }
    if (monotonic_ms() > deadline) {
      report(WireFault::receiver_timeout, "receiver timeout");
      return 0;
    }
    if (break_requested()) {
      report(WireFault::user_break, "user break");
      return 0;
    }
    wait_slice(deadline);
  }
  // A frame shorter than its own header (two zero bytes of line noise pass
  // the check) carries no status of its own.
  if (frame_xor(frame, received) != 0 || frame_length(frame) < kFrameHeader) {
    report(WireFault::receiver_checksum, "receiver checksum");
    return 0;
  }
  return received;
}
