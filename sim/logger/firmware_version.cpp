// The version text inside a firmware image (see firmware_version.h).
#include "sim/logger/firmware_version.h"

void FirmwareVersionScan::feed(const uint8_t* bytes, size_t count) {
  constexpr size_t marker_size = sizeof kFirmwareVersionMarker - 1;
  for (size_t i = 0; i < count && state_ != State::done; ++i) {
    const char c = char(bytes[i]);
    if (state_ == State::marker) {
      // The marker's first byte occurs in it only once, so a mismatch can
      // only start a new match at the byte itself.
      if (c == kFirmwareVersionMarker[matched_]) {
        if (++matched_ == marker_size) state_ = State::text;
      } else {
        matched_ = c == kFirmwareVersionMarker[0] ? 1 : 0;
      }
    } else if (c == '\r' || c == '\n' || c == '\0') {
      state_ = State::done;
    } else {
      text_ += c;
      if (text_.size() == kFirmwareVersionMax) state_ = State::done;
    }
  }
}
