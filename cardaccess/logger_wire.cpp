// The PC's side of one exchange (see logger_wire.h).
#include "cardaccess/logger_wire.h"

#include <cstdio>

#include "cardaccess/logger_frame.h"
#include "cardaccess/serial_port.h"
#include "runtime/clock.h"
#include "runtime/user_port.h"

namespace {

// The longest sleep that gathers the coming bytes of a reply (see
// wire_receive_reply): far below the shortest byte time (100 ms), short
// enough for ESC to feel immediate.
constexpr uint64_t kGatherMaxMs = 10;

// How long the `due` bytes still to come need at least on the open port's
// line (10 bit times a byte), in whole milliseconds; 0 when that is not
// known or less than one.
uint64_t line_time_ms(size_t due) {
  const uint32_t baud = port_baud();
  return baud == 0 ? 0 : uint64_t(due) * 10000u / baud;
}

// Sleeps on the port until a byte may have arrived, a key may be waiting,
// or the deadline has passed: one poll() on the port and the terminal. A
// user port without a key descriptor (the desktop's Cancel button) is
// asked again every kKeyPollSliceMs; once no key can come, the sleep lasts
// until the deadline.
void wait_until(uint64_t deadline) {
  const uint64_t now = monotonic_ms();
  if (now > deadline) return;
  uint64_t sleep = deadline - now + 1;
  int key_fd = -1;
  if (!keys_exhausted()) {
    key_fd = key_wait_fd();
    if (key_fd < 0 && sleep > uint64_t(kKeyPollSliceMs)) sleep = kKeyPollSliceMs;
  }
  port_wait(int(sleep), key_fd);
}

// Waits up to `time_ms` for the next byte; true when it is `expected`.
bool wait_for_byte(uint8_t expected, uint32_t time_ms, WireReport report) {
  const uint64_t deadline = monotonic_ms() + time_ms;
  char text[64];
  // The answer to what was just written cannot be there yet: wait first
  // (the wait returns at once when it is), instead of a read that finds
  // nothing.
  wait_until(deadline);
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
    wait_until(deadline);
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
  // Bytes that arrived together are handed out one by one: the byte time
  // runs from the last of them, so the clock is read once they are taken.
  bool arrived = false;
  wait_until(deadline);
  for (;;) {
    // Takes what has arrived, up to the end of the frame (its length field
    // first): bytes after it stay for the purge before the next request.
    const size_t due = received < 2 ? 2 - received : frame_length(frame) + 1 - received;
    const size_t room = kReplyFrameMax - received;
    if (room == 0) {
      // The buffer holds exactly the longest reply: one byte more is too
      // many.
      uint8_t byte = 0;
      if (port_read_byte(&byte)) {
        report(WireFault::receiver_overflow, "receiver overflow");
        return 0;
      }
    } else if (const size_t n = port_read(frame + received, due < room ? due : room); n > 0) {
      received += n;
      arrived = true;
      if (frame_complete(frame, received)) break;
      continue;
    }
    const uint64_t now = monotonic_ms();
    if (arrived) {
      deadline = now + byte_ms;
      arrived = false;
    }
    if (now > deadline) {
      report(WireFault::receiver_timeout, "receiver timeout");
      return 0;
    }
    if (break_requested()) {
      report(WireFault::user_break, "user break");
      return 0;
    }
    if (received >= 2) {
      // Part of the reply is still to come: a line that hands its bytes
      // over one at a time (a UART without FIFO, a pseudo-terminal) would
      // wake us for each. Sleeping for no longer than they need on the line
      // gathers them into one read instead; the last few, and a line that
      // stalls, are waited for byte by byte below.
      const uint64_t gather = line_time_ms(frame_length(frame) + 1 - received);
      if (gather > 0) {
        sleep_ms(int(gather < kGatherMaxMs ? gather : kGatherMaxMs));
        continue;
      }
    }
    wait_until(deadline);
  }
  // A frame shorter than its own header (two zero bytes of line noise pass
  // the check) carries no status of its own.
  if (frame_xor(frame, received) != 0 || frame_length(frame) < kFrameHeader) {
    report(WireFault::receiver_checksum, "receiver checksum");
    return 0;
  }
  return received;
}
