// The front end's user-message port: the card code's status lines, and
// what it writes straight to the user (its plain output), go to the
// current progress dialog's status line (dlgprogress.h), its error lines
// to the dialog's error line, which keeps the last one in view, and its
// progress counts to the dialog's bar; its key polls report ESC once
// Cancel has been pressed there, and no key otherwise. With no progress
// dialog current, every call does nothing.
//
// Lines are cut to 255 characters. The window is kept alive by pumping the
// thread's events, but at most once every kProgressPumpMs: a reading sends a
// status line and a key poll per record, millions a second, and pumping at
// every one would cost more than the reading. So a status, error or clear
// call, or a key poll, pumps when that time has passed since the last pump.
// The newest lines and count (progress_line.h keeps a line, a status text
// unformatted until then) go into the window at most once every
// kProgressShowMs: each new text is laid out and drawn again, which at every
// pump would slow a fast reading by a tenth. The clock is read through a
// gate (runtime/clock_gate.h), so a pump that falls due may wait for up to
// one gate stride of calls. As long as the operation calls the port, Cancel
// takes effect within a few milliseconds of kProgressPumpMs.
#pragma once

#include <cstdint>

inline constexpr uint64_t kProgressPumpMs = 10;
inline constexpr uint64_t kProgressShowMs = 50;

// Installs the port for every later operation of the process.
void installProgressPort();

// Shows the newest line now and paints the progress window, as the
// operation left it (before the front end pauses with it on the screen).
void showProgressNow();

// Waits `ms` on the process clock with the window alive: the newest lines
// are shown and the events pumped every 10 ms, so that the window paints
// and Cancel is taken at once. Cancel ends the wait. Without a progress
// window it only pumps.
void waitWithProgress(int ms);

// Pumps the events until the progress window is on the screen, for at most
// `ms`: under a window manager a window shown a moment ago is not mapped
// yet, and what is drawn before then is lost.
void waitUntilProgressShows(int ms);
