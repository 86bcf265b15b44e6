// Test hooks of the console user port (console_user_port() in user_port.h).
//
// The console port writes to standard output. Status texts replace each
// other with "\r"; the status width is the length of the longest status
// text written since the last clear, plus one for the "\r", and a clear
// blanks that many columns. Status texts reach the screen at most every
// 50 ms: a newer text arriving sooner is held, and the newest held text is
// written before a status clear, an error or plain output, and by the next
// status text or key poll once 50 ms have passed since the last write, so
// the text that stays visible is always the newest one.
#pragma once

#include <cstdint>
#include <cstdio>

// Where the console port writes; nullptr restores standard output.
void console_port_set_output(FILE* out);
// The clock of the status throttle in ms; nullptr restores the monotonic
// clock.
void console_port_set_clock(uint64_t (*now_ms)());
// Forgets the status width, a held status text and the throttle's time.
void console_port_reset();
// Writes a held status text now, if there is one.
void console_port_flush();
