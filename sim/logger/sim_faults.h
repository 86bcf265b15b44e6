// Fault injection of the logger emulator: which exchanges go wrong, and a
// seeded random source so that every run with the same seed goes wrong in
// the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A set of 1-based event numbers: "all", "N", "N-M", "N-", comma separated.
class EventSelector {
 public:
  // False on a malformed text (the selector is then empty).
  bool parse(const std::string& text);
  bool contains(uint64_t n) const;
  bool empty() const { return ranges_.empty(); }

 private:
  struct Range {
    uint64_t first, last;
  };
  std::vector<Range> ranges_;
};

// splitmix64: small, fast and the same on every platform.
class SimRandom {
 public:
  explicit SimRandom(uint64_t seed) : state_(seed) {}
  uint64_t next();
  // True with probability `p` (0..1).
  bool chance(double p);

 private:
  uint64_t state_;
};

struct SimFaults {
  uint64_t seed = 1;
  double drop_rate = 0;       // each byte, both directions
  double corrupt_rate = 0;    // each byte, both directions
  double delay_rate = 0;      // each byte, both directions: held back
  uint32_t delay_ms = 150;    // by 1..delay_ms ms; later bytes wait behind it
  uint32_t version_from = 1;  // answer the version query from this try on
  EventSelector no_stx;       // by SOH number: no STX
  EventSelector no_ack;       // by request number: neither ACK nor reply
  EventSelector wrong_check;  // by request number: reply with a wrong check byte
  EventSelector status10;     // by request number: status 10 instead of 0
  EventSelector fail_status;  // by request number: status `fail_code`
  uint8_t fail_code = 5;
  EventSelector late;  // by request number: reply after `late_ms`
  uint32_t late_ms = 11000;
  // By request number: two sector data bytes, at `xor_pass_at` and the one
  // after it, change by the same value, so that the frame's check byte
  // still holds. A sector write stores the changed data; any other reply
  // long enough carries it to the PC.
  EventSelector xor_pass;
  uint32_t xor_pass_at = 100;
};

// What the line does to one byte: false when it is lost; otherwise the
// byte may have been changed, and *delay_us says how long it is held back.
bool disturb_byte(const SimFaults& faults, SimRandom& random, uint8_t& byte, uint64_t* delay_us);

// Applies the xor_pass fault to `count` sector data bytes.
void xor_pass_bytes(const SimFaults& faults, uint8_t* data, size_t count);
