// SIGINT, SIGTERM and SIGHUP as a user break. While the handlers are in
// place, the first of these signals only records itself (the handler does
// nothing else, so it is safe whatever the program was doing); from then on
// every key poll reports ESC (user_port.h), so the operation ends the way
// ESC ends it: "user break" in the log, files closed by the operation's
// end. The program then ends as the signal asks (end_by_break_signal). A
// second signal while the first is being handled ends the program at once,
// with the terminal put back.
#pragma once

#include <csignal>

// Puts the handlers in place and forgets an earlier signal. The console
// programs do it at start; the desktop front end for each operation.
void install_break_signals();
// The dispositions from before install_break_signals(); the recorded
// signal stays.
void restore_break_signals();

namespace break_signals_detail {
extern volatile sig_atomic_t g_signal;
}  // namespace break_signals_detail

// The signal received since install_break_signals(), or 0. Cheap: key polls
// ask it every time.
inline int break_signal() { return break_signals_detail::g_signal; }

// "SIGINT", "SIGTERM" or "SIGHUP".
const char* break_signal_name(int signal);

// Ends the program the way `signal` would have: its default disposition is
// put back and the signal raised again (the shell shows 128 + its number).
// Standard output and error are flushed and the terminal put back first.
[[noreturn]] void end_by_break_signal(int signal);
