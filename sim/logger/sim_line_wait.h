// One wait of the emulator's event loops (the link's and the recording's)
// on its end of the serial line: until bytes arrive, the byte engine's next
// event is due, or 100 ms have passed, which is how soon a loop notices a
// stop request or a lost parent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

// Bytes read from the line, and when (sim_now_us()).
using SimLineReceiver = std::function<void(const uint8_t* bytes, size_t count, uint64_t at_us)>;

// Waits on the non-blocking `line` and hands what it reads to `receive`.
// `next_us` is the engine's next event on the sim_now_us() clock
// (UINT64_MAX: none). A line that has gone away (a real tty unplugged) is
// waited out, not spun on. With `watch_stdin` standard input is watched
// too: false once it has ended, else true.
bool sim_line_wait(int line, uint64_t next_us, bool watch_stdin, const SimLineReceiver& receive);
