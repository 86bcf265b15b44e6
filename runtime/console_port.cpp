// The console implementation of the user-message port.
#include <time.h>

#include <cstdlib>
#include <cstring>

#include "runtime/console_keys.h"
#include "runtime/console_port.h"
#include "runtime/user_port.h"

namespace {

constexpr uint64_t kStatusIntervalMs = 50;

FILE* g_out = nullptr;
uint64_t (*g_clock)() = nullptr;
size_t g_status_width = 0;
bool g_written_once = false;
uint64_t g_last_write = 0;
char* g_held = nullptr;  // newest status text not yet written

FILE* out() { return g_out ? g_out : stdout; }

uint64_t monotonic_ms() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
}

uint64_t now() { return g_clock ? g_clock() : monotonic_ms(); }

void write_status(const char* text) {
  FILE* f = out();
  fputs(text, f);
  fputc('\r', f);
  fflush(f);
  size_t written = strlen(text) + 1;
  if (written > g_status_width) g_status_width = written;
  g_written_once = true;
  g_last_write = now();
}

void flush_held() {
  if (!g_held) return;
  char* text = g_held;
  g_held = nullptr;
  write_status(text);
  free(text);
}

void console_show_status(const char* text) {
  if (!g_written_once || now() - g_last_write >= kStatusIntervalMs) {
    free(g_held);
    g_held = nullptr;
    write_status(text);
    return;
  }
  char* copy = strdup(text);
  if (!copy) return;  // keep the older held text rather than nothing
  free(g_held);
  g_held = copy;
}

void console_clear_status(char end) {
  flush_held();
  if (g_status_width == 0) return;
  FILE* f = out();
  if (end) fputc(end, f);
  fputc('\r', f);
  for (size_t i = 0; i < g_status_width; ++i) fputc(' ', f);
  fputc('\r', f);
  fflush(f);
  g_status_width = 0;
}

void console_show_error(const char* text) {
  console_clear_status('\n');
  FILE* f = out();
  fputs("ERROR: ", f);
  fputs(text, f);
  fputc('\n', f);
  fflush(f);
}

// The card code polls keys between its steps, so a poll is where a held
// text is shown once its 50 ms are up, also when no newer status follows.
void flush_held_when_due() {
  if (g_held && now() - g_last_write >= kStatusIntervalMs) flush_held();
}

bool console_poll_key(int* code) {
  flush_held_when_due();
  return console_key_source().poll(code);
}

bool console_keys_exhausted() {
  flush_held_when_due();
  return console_key_source().exhausted();
}

void console_plain_output(const char* text) {
  flush_held();
  FILE* f = out();
  fputs(text, f);
  fflush(f);
}

const UserPort kConsolePort = {console_show_error,   console_show_status,    console_clear_status,
                               console_poll_key,     console_keys_exhausted, console_plain_output};

// A status text still held at program end is shown, so the screen ends
// with the newest one.
struct FlushAtExit {
  FlushAtExit() { atexit(flush_held); }
} g_flush_at_exit;

}  // namespace

const UserPort& console_user_port() { return kConsolePort; }

void console_port_set_output(FILE* f) { g_out = f; }
void console_port_set_clock(uint64_t (*now_ms)()) { g_clock = now_ms; }

void console_port_reset() {
  free(g_held);
  g_held = nullptr;
  g_status_width = 0;
  g_written_once = false;
  g_last_write = 0;
}

void console_port_flush() { flush_held(); }
