// A USB serial adapter between the logger's line and the PC, as many are
// built: it holds the bytes that arrive from the line and hands them to the
// PC in one USB packet once its latency timer has run out since the first
// of them, or at once when the packet is full (62 bytes of data, as FTDI's
// chips send them). Bytes from the PC to the line are not held.
//
// The timer is `latency_ms` (16 ms, the usual default), or what the timer
// file holds: the emulator writes its latency there at the start and reads
// it again before each packet, so that a PC program that lowers the
// adapter's latency_timer in sysfs (a copy of sysfs of the test's own) is
// heard, as a real adapter's driver would be.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t kUsbAdapterLatencyMs = 16;
constexpr size_t kUsbPacketData = 62;

class SimUsbAdapter {
 public:
  // `timer_file` may be empty (the latency stays `latency_ms`).
  SimUsbAdapter(uint32_t latency_ms, std::string timer_file);

  // Bytes from the line at `now_us`.
  void hold(const uint8_t* bytes, size_t count, uint64_t now_us);
  // Moves the bytes of the packets due at `now_us` into `out`; returns
  // their number.
  size_t release(uint8_t* out, size_t max, uint64_t now_us);
  // When the held packet is due (UINT64_MAX: nothing held).
  uint64_t next_us() const;
  // The latency the current packet runs with.
  uint32_t latency_ms() const { return latency_ms_; }

 private:
  void read_timer();

  uint32_t latency_ms_;
  std::string timer_file_;
  std::vector<uint8_t> held_;
  uint64_t due_us_ = UINT64_MAX;
};
