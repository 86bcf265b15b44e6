// The emulator's convention for the version text inside a firmware image:
// the first occurrence of the marker "QXFW-VERSION: " anywhere in the image,
// followed by the text up to the next CR, LF or NUL byte or the end of the
// image, at most kFirmwareVersionMax bytes (longer texts are cut). An image
// without the marker, or with an empty text behind it, has no version text.
// The scan takes the image in pieces of any size, so a marker or text may
// cross the pieces' boundaries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr char kFirmwareVersionMarker[] = "QXFW-VERSION: ";
constexpr size_t kFirmwareVersionMax = 63;

class FirmwareVersionScan {
 public:
  void feed(const uint8_t* bytes, size_t count);
  // True once the text has ended; the rest of the image does not matter.
  bool done() const { return state_ == State::done; }
  // The version text; empty if the image has none (so far).
  std::string text() const { return state_ == State::marker ? std::string() : text_; }

 private:
  enum class State { marker, text, done };
  State state_ = State::marker;
  size_t matched_ = 0;  // marker bytes matched so far
  std::string text_;
};
