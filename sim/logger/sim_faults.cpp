// Fault injection (see sim_faults.h).
#include "sim/logger/sim_faults.h"

#include <cstdlib>

bool EventSelector::parse(const std::string& text) {
  ranges_.clear();
  size_t start = 0;
  // The `<=` gives the text after a trailing comma its own turn: "5," has size 2, start becomes 2,
  // and the empty item is refused. After the last item start is size + 1, which ends the loop.
  while (start <= text.size()) {
    size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    std::string item = text.substr(start, end - start);
    if (item == "all") {
      ranges_.push_back({1, UINT64_MAX});
    } else {
      // Numbers are plain digits: strtoull alone would also take a sign or
      // leading blanks ("5--3" as 5 to nearly 2^64).
      auto digit = [](const char* p) { return *p >= '0' && *p <= '9'; };
      char* rest = nullptr;
      uint64_t first = digit(item.c_str()) ? std::strtoull(item.c_str(), &rest, 10) : 0;
      uint64_t last = first;
      // Zero stands for every bad start: an empty item, a non-digit, or 0 itself, since events
      // count from 1. It must return here, because `rest` is still null when no digit was parsed.
      if (first == 0) {
        ranges_.clear();
        return false;
      }
      if (*rest == '-') {
        const char* from = rest + 1;
        last = *from ? std::strtoull(from, &rest, 10) : UINT64_MAX;
        if (*from && (!digit(from) || last < first)) {
          ranges_.clear();
          return false;
        }
      }
      if (*rest != '\0' && !(*rest == '-' && rest[1] == '\0')) {
        ranges_.clear();
        return false;
      }
      ranges_.push_back({first, last});
    }
    start = end + 1;
  }
  return true;
}

bool EventSelector::contains(uint64_t n) const {
  for (const Range& r : ranges_) {
    if (n >= r.first && n <= r.last) return true;
  }
  return false;
}

uint64_t SimRandom::next() {
  uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

bool SimRandom::chance(double p) {
  if (p <= 0) return false;
  // The top 53 bits scaled by 2^-53 give a value from 0 up to but not including 1, so p = 1 always
  // hits. A rate of 0 returned earlier without drawing, leaving the sequence where it was.
  return double(next() >> 11) * (1.0 / 9007199254740992.0) < p;
}

bool disturb_byte(const SimFaults& faults, SimRandom& random, uint8_t& byte, uint64_t* delay_us) {
  *delay_us = 0;
  if (random.chance(faults.drop_rate)) return false;
  // The mask is 1..255 and never 0, so a corrupted byte always differs from the original.
  if (random.chance(faults.corrupt_rate)) byte ^= uint8_t(1 + random.next() % 255);
  // Testing `delay_ms` first keeps the modulo below from dividing by zero.
  if (faults.delay_ms > 0 && random.chance(faults.delay_rate)) {
    *delay_us = (1 + random.next() % faults.delay_ms) * 1000ull;
  }
  return true;
}

void xor_pass_bytes(const SimFaults& faults, uint8_t* data, size_t count) {
  // Two equal changes cancel in the exclusive-or of the frame.
  if (count < 2 || faults.xor_pass_at > count - 2) return;
  data[faults.xor_pass_at] ^= 0x10;
  data[faults.xor_pass_at + 1] ^= 0x10;
}
