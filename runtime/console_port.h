// Test hooks of the console user port (console_user_port() in user_port.h).
//
// The console port writes to standard output. Status texts replace each
// other with "\r"; the status width is the length of the longest status
// text written since the last clear, plus one for the "\r", and a clear
// blanks that many columns. Status texts reach the screen at most every
// 50 ms: a newer text arriving sooner is held, and the newest held text is
// written before a status clear, an error or plain output, and by the next
// status text or key poll once 50 ms have passed since the last write, so
// the text that stays visible is always the newest one. A held text is
// kept as its format and arguments and formatted only when it is written.
// Key polls ask the key source at most every 2 ms and report no key in
// between. The clock is read through a gate (clock_gate.h); while it hands
// out the same reading, at which no text is due and the key source has just
// been asked, the coming calls take the quick path of user_port.h. A call
// of keys_exhausted() (made by waits that sleep between polls) ends both,
// so the wait's next poll reads the clock.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>

// The console's status message from a format and its arguments (what
// status_message() calls while the console port is installed): formats
// only texts that are written at once, keeps the others unformatted.
void console_status_v(const char* format, va_list args);
// The same for a text known not to be due: keeps it, formats nothing
// unless the format cannot be kept.
void console_keep_status_v(const char* format, va_list args);

// Where the console port writes; nullptr restores standard output.
void console_port_set_output(FILE* out);
// The clock of the status and key-poll throttles in ms; nullptr restores
// the coarse monotonic clock.
void console_port_set_clock(uint64_t (*now_ms)());
// For tests of the quick path: a clock read through the gate, as the coarse
// clock is; nullptr restores the coarse clock.
void console_port_set_gated_clock(uint64_t (*now_ms)());
// Forgets the status width, a held status text and the throttles' times.
void console_port_reset();
// Writes a held status text now, if there is one.
void console_port_flush();
