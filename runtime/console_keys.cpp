// The terminal key source: raw, non-blocking reads of standard input.
#include "runtime/console_keys.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

enum class Mode { unknown, terminal, stream };

Mode g_mode = Mode::unknown;
bool g_at_end = false;
int g_kept = -1;  // a key of a stream that take_esc() left for the next poll
struct termios g_saved;
volatile sig_atomic_t g_changed = 0;
const KeySource* g_source = nullptr;

const int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction g_old_actions[3];

void restore_terminal() {
  if (g_changed) {
    tcsetattr(STDIN_FILENO, TCSANOW, &g_saved);
    g_changed = 0;
  }
}

}  // namespace

void restore_console_terminal() { restore_terminal(); }

namespace {

// Restores the terminal, then lets the signal do what it did before.
void on_signal(int sig) {
  restore_terminal();
  for (int i = 0; i < 3; ++i) {
    if (kSignals[i] == sig) sigaction(sig, &g_old_actions[i], nullptr);
  }
  raise(sig);
}

void setup() {
  if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &g_saved) != 0) {
    g_mode = Mode::stream;
    return;
  }
  g_mode = Mode::terminal;
  struct termios raw = g_saved;
  raw.c_lflag &= ~tcflag_t(ICANON | ECHO);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  atexit(restore_terminal);
  for (int i = 0; i < 3; ++i) {
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    sigaction(kSignals[i], nullptr, &g_old_actions[i]);
    // A program that handles the signal itself keeps its handler.
    if (g_old_actions[i].sa_handler == SIG_DFL) sigaction(kSignals[i], &action, nullptr);
  }
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) g_changed = 1;
}

bool terminal_poll(int* code) {
  if (g_mode == Mode::unknown) setup();
  if (g_kept >= 0) {
    *code = g_kept;
    g_kept = -1;
    return true;
  }
  if (g_at_end) return false;
  struct pollfd pfd = {STDIN_FILENO, POLLIN, 0};
  int ready = poll(&pfd, 1, 0);
  if (ready <= 0) {
    if (ready < 0 && errno != EINTR) g_at_end = true;
    return false;
  }
  if (pfd.revents & POLLNVAL) {
    g_at_end = true;  // standard input is closed
    return false;
  }
  unsigned char c;
  ssize_t n = read(STDIN_FILENO, &c, 1);
  if (n == 1) {
    *code = c == '\n' ? 13 : c;
    return true;
  }
  // A terminal in non-canonical mode reads 0 bytes when nothing waits;
  // a stream reads 0 bytes only at its end.
  if (n < 0 ? (errno != EINTR && errno != EAGAIN) : g_mode == Mode::stream) g_at_end = true;
  return false;
}

bool terminal_take_esc() {
  int code = 0;
  if (!terminal_poll(&code)) return false;
  if (code == 27) return true;
  if (g_mode == Mode::stream) g_kept = code;
  return false;
}

bool terminal_exhausted() {
  if (g_mode == Mode::unknown) setup();
  return g_at_end && g_kept < 0;
}

int terminal_wait_fd() {
  if (g_mode == Mode::unknown) setup();
  return g_mode == Mode::terminal && !g_at_end ? STDIN_FILENO : -1;
}

const KeySource kTerminalSource = {terminal_poll, terminal_take_esc, terminal_exhausted, terminal_wait_fd};

}  // namespace

const KeySource& terminal_key_source() { return kTerminalSource; }

void set_console_key_source(const KeySource* source) { g_source = source; }

const KeySource& console_key_source() { return g_source ? *g_source : kTerminalSource; }
