// The virtual clock of tests (see clock_fake.h).
#include "runtime/clock_fake.h"

namespace {

// The one state behind both the clock functions and the test controls.
FakeClock& state() {
  static FakeClock clock;
  return clock;
}

uint64_t fake_now_ms() { return state().now; }

void fake_sleep_ms(int ms) {
  FakeClock& c = state();
  c.now += uint64_t(ms);
  c.slept_ms += uint64_t(ms);
  ++c.sleeps;
}

// Both readings share one function, so coarse and fine time always agree.
const Clock kFakeClock = {fake_now_ms, fake_now_ms, fake_sleep_ms};

}  // namespace

FakeClock& fake_clock() { return state(); }

// Assigns over the same object, so references from fake_clock() stay valid.
void reset_fake_clock() { state() = FakeClock(); }

void advance_fake_clock(uint64_t ms) { state().now += ms; }

const Clock& fake_clock_ops() { return kFakeClock; }
