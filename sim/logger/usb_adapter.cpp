// The USB serial adapter model (see usb_adapter.h).
#include "sim/logger/usb_adapter.h"

#include <cstdio>
#include <cstring>

SimUsbAdapter::SimUsbAdapter(uint32_t latency_ms, std::string timer_file)
    : latency_ms_(latency_ms), timer_file_(std::move(timer_file)) {
  if (timer_file_.empty()) return;
  if (FILE* f = std::fopen(timer_file_.c_str(), "w")) {
    std::fprintf(f, "%u\n", unsigned(latency_ms_));
    std::fclose(f);
  }
}

void SimUsbAdapter::read_timer() {
  if (timer_file_.empty()) return;
  FILE* f = std::fopen(timer_file_.c_str(), "r");
  if (!f) return;
  unsigned value = 0;
  // The driver takes 1 to 255 ms.
  if (std::fscanf(f, "%u", &value) == 1 && value >= 1 && value <= 255) latency_ms_ = value;
  std::fclose(f);
}

void SimUsbAdapter::hold(const uint8_t* bytes, size_t count, uint64_t now_us) {
  if (count == 0) return;
  if (held_.empty()) {
    read_timer();
    due_us_ = now_us + uint64_t(latency_ms_) * 1000;
  }
  held_.insert(held_.end(), bytes, bytes + count);
}

size_t SimUsbAdapter::release(uint8_t* out, size_t max, uint64_t now_us) {
  // Full packets go at once; the rest when the timer has run out.
  size_t n = held_.size() >= kUsbPacketData ? held_.size() - held_.size() % kUsbPacketData : 0;
  if (now_us >= due_us_) n = held_.size();
  if (n > max) n = max;
  if (n == 0) return 0;
  std::memcpy(out, held_.data(), n);
  held_.erase(held_.begin(), held_.begin() + long(n));
  if (held_.empty()) {
    due_us_ = UINT64_MAX;
  } else if (now_us >= due_us_) {
    // What is left after the packets that fitted starts a new timer.
    read_timer();
    due_us_ = now_us + uint64_t(latency_ms_) * 1000;
  }
  return n;
}

uint64_t SimUsbAdapter::next_us() const {
  if (held_.size() >= kUsbPacketData) return 0;
  return due_us_;
}
