// The console implementation of the user-message port (user_port.h), which
// the console programs install at start.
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
// Key polls ask the key source (console_keys.h) at most every 2 ms and
// report no key in between; a break poll asks it for ESC alone, so that
// piped answers stay for their questions. Once a poll has reported ESC,
// every later poll reports ESC and keys_exhausted() is true, until the next
// operation begins (operation.h) or console_port_reset().
//
// Both throttles read the coarse clock of clock.h through a gate
// (clock_gate.h); while it hands out the same reading, at which no text is
// due and the key source has just been asked, the coming calls take a
// quick path that only keeps the text or reports no key. A call of
// keys_exhausted() (made by waits that sleep between polls) ends both, so
// the wait's next poll reads the clock.
//
// Progress counts (report_progress) are shown only at a terminal, as one
// line under the status text: a bar fitted to the terminal's width, the
// percentage, the rate and the time left (progress_meter.h), redrawn at
// most every 100 ms. A count that reaches its total is drawn (100 %) and
// the line taken away; it also goes before a status clear, an error or
// plain output (it comes back with the next count). Where the terminal is
// too narrow, whole texts go: the bar, the rate, then the time left.
// Anywhere else, at a terminal without cursor movement (TERM=dumb or no
// TERM) and with QX_PROGRESS=0, counts write nothing: the output is the
// same as without them.
//
// At a terminal status texts are cut to its width (less one column), so
// that they never wrap; with QX_PROGRESS=0 too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "runtime/user_port.h"

const UserPort& console_user_port();

// Where the console port writes; nullptr restores standard output. The
// progress line is shown when that is a terminal (and QX_PROGRESS is not
// 0), decided at the first count.
void console_port_set_output(FILE* out);
// Shows the progress line whatever the output is, fitted to `width`
// columns (for tests).
void console_port_force_progress_line(int width);

// The columns that a program's own text may fill on its line while the
// progress line is shown below it (all but the last of the terminal's), 0
// when no progress line is shown (a pipe: no limit). Text that goes past
// them would wrap into the progress line.
size_t console_port_line_room();

// After a run that succeeded, where the progress line was shown: one line
// that tells what the last count that reached its total did, in how long
// and at what mean rate ("Read 3000 sectors in 2.1 s (1.4 MiB/s)", with
// `verb` "Read"). An `amount` other than 0 is what was done in that time,
// for a count that took in more than the work (a wait). Nothing anywhere
// else, nor without such a count.
void console_port_print_summary(const char* verb, uint64_t amount = 0);

// Forgets the status width, a held status text, the throttles' times, the
// gate, the quick path and an ESC that was reported.
void console_port_reset();

// On (the default), the throttles read the clock through the gate and take
// the quick path. Off, every status text and key poll reads the clock
// itself: for tests that move the clock between single calls.
void console_port_set_clock_gate(bool on);
// The number of coming calls that the quick path answers (for tests).
uint32_t console_port_quick_calls();
