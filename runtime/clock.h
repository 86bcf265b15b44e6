// The process clock of the tools' waits: milliseconds of the monotonic
// clock, and sleeps of whole milliseconds. Every time-out of the links and
// prompts is measured with these.
#pragma once

#include <cstdint>

uint64_t monotonic_ms();
// The same clock at the resolution of the kernel's tick: a few nanoseconds
// a reading, moving in steps of a few milliseconds.
uint64_t coarse_monotonic_ms();
void sleep_ms(int ms);
