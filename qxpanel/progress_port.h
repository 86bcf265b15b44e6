// The front end's user-message port: the card code's error and status
// lines, and what it writes straight to the user (its plain output), go to
// the current progress dialog (dlgprogress.h), and its key polls report
// ESC once Cancel has been pressed there, and no key otherwise. With no
// progress dialog current, every call does nothing.
//
// Lines are cut to 255 characters. The window is kept alive by pumping the
// thread's events, but at most once every 10 ms: a reading sends a status
// line and a key poll per record, millions a second, and pumping at every
// one would cost more than the reading. So a status, error or clear call,
// or a key poll, pumps when 10 ms have passed since the last pump, and
// the window then shows the newest line (progress_line.h keeps it, a
// status text unformatted until then). The clock is read through a gate
// (runtime/clock_gate.h), so a pump that falls due may wait for up to one
// gate stride of calls. As long as the operation calls the port, the
// window repaints and Cancel takes effect within a few milliseconds of
// the 10.
#pragma once

// Installs the port for every later operation of the process.
void installProgressPort();

// Shows the newest line now and paints the progress window, as the
// operation left it (before the front end pauses with it on the screen).
void showProgressNow();
