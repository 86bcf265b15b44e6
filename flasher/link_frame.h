// Request frames of the logger link (PC to logger), little-endian, packed:
//
//   0  2      length L: bytes before the check byte, this field included
//   2  1      sequence number
//   3  1      command code
//   4  L - 4  parameters
//   L  1      check byte: exclusive-or of bytes 0 to L - 1
//
// A reply frame has the same shape with a status byte in place of the
// command code; the exclusive-or of all its L + 1 bytes is 0.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cardaccess/logger_link.h"

// Exclusive-or of `count` bytes.
uint8_t frame_xor(const uint8_t* bytes, size_t count);

// Builds a whole request frame into `frame` (kRequestFrameMax bytes) and
// returns its size L + 1; 0 when the parameters do not fit, in which case
// nothing is written.
size_t fill_request_frame(uint8_t* frame, uint8_t sequence, uint8_t code, const uint8_t* params, size_t count);

// The length field of a frame that holds at least two bytes.
inline size_t frame_length_field(const uint8_t* frame) { return frame[0] | (static_cast<size_t>(frame[1]) << 8); }
