/*
 * Lays out a request frame and closes it with a check byte from frame_xor.
 */
#include "flasher/link_frame.h"

#include <cstring>

uint8_t frame_xor(const uint8_t* bytes, size_t count) {
  uint8_t check = 0;
  for (size_t i = 0; i < count; ++i) check ^= bytes[i];
  return check;
}

size_t fill_request_frame(uint8_t* frame, uint8_t sequence, uint8_t code, const uint8_t* params, size_t count) {
  if (count > kRequestFrameMax - 5) return 0;
  const size_t length = count + 4;
  frame[0] = static_cast<uint8_t>(length & 0xFF);
  frame[1] = static_cast<uint8_t>(length >> 8);
  frame[2] = sequence;
  frame[3] = code;
  if (count > 0) std::memcpy(frame + 4, params, count);
  // Three parameters give length 7: bytes 0 to 6 are checked, frame[7] takes the result and 8 is
  // returned.
  frame[length] = frame_xor(frame, length);
  return length + 1;
}
