// The PC's side of one logger link exchange on the open serial port: the
// handshake that hands the logger a request frame, with its waits for the
// logger's control bytes, and the reception of its reply frame (the wire
// format is in logger_frame.h). The card link (logger_link.h) and the
// firmware tool's link (flasher/flasher_link.h) build their commands from
// these and keep their own rules for retries, status values and messages.
//
// Every wait polls the port, asks break_requested() (ESC ends it; other keys
// stay for the questions that follow) and reads the clock of
// runtime/clock.h; between polls it sleeps in one poll() on the port and
// the terminal until the next byte, key or deadline. A wait that fails
// reports why exactly once, through the caller's WireReport.
#pragma once

#include <cstddef>
#include <cstdint>

enum class WireFault {
  character,          // "character error (0x%02X instead of 0x%02X)"
  user_break,         // "user break"
  timeout,            // "timeout error (waiting for 0x%02X)"
  receiver_overflow,  // "receiver overflow": a reply longer than kReplyFrameMax
  receiver_timeout,   // "receiver timeout": the reply did not start or stalled
  receiver_checksum,  // "receiver checksum": a wrong check byte, or a frame
                      // shorter than its header
};

// Tells the user about one failure: `text` is the message above, filled
// in, without a line end.
using WireReport = void (*)(WireFault fault, const char* text);

// Hands the logger one sealed request frame (`size` bytes, its check byte
// included): SOH, STX back within `stx_ms`, the frame, ACK back within
// `ack_ms`. True once the ACK has come; a byte other than the one awaited
// fails at once. A port write that fails is reported by the serial port
// layer (serial_port.h), a wait through `report`.
bool wire_send_request(const uint8_t* frame, size_t size, uint32_t stx_ms, uint32_t ack_ms, WireReport report);

// Receives one reply frame into `frame` (kReplyFrameMax bytes): the first
// byte within `first_ms`, each further one within `byte_ms` of the one
// before. Returns the frame's size (its length field + 1), or 0 after a
// failure; `frame` then holds what arrived.
size_t wire_receive_reply(uint8_t* frame, uint32_t first_ms, uint32_t byte_ms, WireReport report);
