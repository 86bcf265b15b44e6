#include "runtime/break_signals.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "runtime/console_keys.h"

namespace break_signals_detail {
volatile sig_atomic_t g_signal = 0;
}  // namespace break_signals_detail

namespace {

using break_signals_detail::g_signal;

const int kBreakSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kBreakSignalCount = 3;
struct sigaction g_previous[kBreakSignalCount];
bool g_installed = false;

// Only async-signal-safe calls: a flag for the first signal; for a second
// one, the terminal back and the default action.
void on_break_signal(int signal) {
  if (g_signal == 0) {
    g_signal = signal;
    return;
  }
  restore_console_terminal();
  ::signal(signal, SIG_DFL);
  raise(signal);
}

}  // namespace

void install_break_signals() {
  g_signal = 0;
  struct sigaction action {};
  action.sa_handler = on_break_signal;
  sigemptyset(&action.sa_mask);
  for (int sig : kBreakSignals) sigaddset(&action.sa_mask, sig);
  // Reads and writes that the signal interrupts go on: the operation ends
  // at its next key poll, not with a failed transfer.
  action.sa_flags = SA_RESTART;
  for (int i = 0; i < kBreakSignalCount; ++i) {
    sigaction(kBreakSignals[i], &action, g_installed ? nullptr : &g_previous[i]);
  }
  g_installed = true;
}

void restore_break_signals() {
  if (!g_installed) return;
  for (int i = 0; i < kBreakSignalCount; ++i) sigaction(kBreakSignals[i], &g_previous[i], nullptr);
  g_installed = false;
}

const char* break_signal_name(int signal) {
  switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
  }
  return "signal";
}

void end_by_break_signal(int signal) {
  fflush(stdout);
  fflush(stderr);
  restore_console_terminal();
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal);
  _exit(128 + signal);  // not reached: the default action ends the program
}
