// The console implementation of the user-message port.
//
// A scan may send a status text and poll a key after every record, millions
// of times a second, so both are cheap in the common case: each looks at a
// coarse clock first, read through a gate (clock_gate.h). A status text that
// is not due yet is kept as its format and arguments (deferred_text.h) and
// formatted only if it is still the newest one when it is written; a key
// poll between two polls of the key source, a few milliseconds apart,
// reports no key without a system call. Between two readings of the clock,
// once a call has found nothing due at the gate's reading, the calls that
// the gate would answer with the same reading take the quick path and skip
// all of this.
#include "runtime/console_port.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "runtime/clock.h"
#include "runtime/clock_gate.h"
#include "runtime/console_keys.h"
#include "runtime/deferred_text.h"
#include "runtime/operation.h"
#include "runtime/progress_meter.h"

namespace {

constexpr uint64_t kStatusIntervalMs = 50;
// Key presses are taken within a few milliseconds; in between, polls are
// answered without asking the key source.
constexpr uint64_t kKeyPollIntervalMs = 2;

FILE* g_out = nullptr;
size_t g_status_width = 0;
bool g_written_once = false;
uint64_t g_last_write = 0;
bool g_polled_once = false;
uint64_t g_last_poll = 0;

// The newest status text not yet written: none, a text in g_text, or a
// format with its arguments in g_deferred.
enum class Held { none, text, deferred };
Held g_held = Held::none;
char* g_text = nullptr;  // a held text, or the text being written
size_t g_text_capacity = 0;
DeferredText g_deferred;

FILE* out() { return g_out ? g_out : stdout; }

// The progress line: at a terminal, one line under the status text with a
// bar, the percentage, the rate and the time left. It is drawn at most
// every 100 ms; before anything else is written below the status text
// (a clear, an error, plain output) it is erased, and it comes back with
// the next count. The cursor never leaves its line and column: the line
// below is reached with index (ESC D, which scrolls at the bottom of the
// screen) and left with reverse index (ESC M), both keeping the column,
// so that also text that a program writes itself (the firmware tool's
// dots) goes on where it left off.
constexpr uint64_t kProgressIntervalMs = 100;
constexpr int kFallbackWidth = 80;

enum class ProgressMode { undecided, off, on };
ProgressMode g_progress_mode = ProgressMode::undecided;
int g_forced_width = 0;  // a test's terminal width, 0: ask the terminal
// Whether the output is a terminal, whose width status texts are cut to.
enum class TerminalMode { undecided, no, yes };
TerminalMode g_terminal = TerminalMode::undecided;

struct ProgressLineState {
  uint64_t done = 0;
  uint64_t total = 0;
  ProgressUnit unit = ProgressUnit::sectors;
  bool shown = false;     // the line is on the screen
  bool finished = false;  // done reached total and the line was taken away
  bool drawn_once = false;
  uint64_t last_draw = 0;
  int bar_width = 0;    // the bar's width, kept while the width stays
  int drawn_width = 0;  // the terminal's width the bar was fitted to
  ProgressMeter meter;
  // The last count that reached its total: what a summary tells.
  bool summary_ready = false;
  uint64_t summary_done = 0;
  uint64_t summary_ms = 0;
  ProgressUnit summary_unit = ProgressUnit::sectors;
};
ProgressLineState g_progress;

bool at_terminal() {
  if (g_forced_width > 0) return true;
  if (g_terminal == TerminalMode::undecided) g_terminal = isatty(fileno(out())) ? TerminalMode::yes : TerminalMode::no;
  return g_terminal == TerminalMode::yes;
}

// A terminal that cannot move its cursor (TERM=dumb, or no TERM at all)
// gets no progress line: the line lives on cursor movement.
bool terminal_moves_cursor() {
  const char* term = getenv("TERM");
  return term != nullptr && term[0] != '\0' && strcmp(term, "dumb") != 0;
}

// Off unless standard output is a terminal that moves its cursor;
// QX_PROGRESS=0 turns it off there too.
bool progress_on() {
  if (g_progress_mode == ProgressMode::undecided) {
    const char* setting = getenv("QX_PROGRESS");
    const bool wanted = setting == nullptr || strcmp(setting, "0") != 0;
    g_progress_mode = wanted && at_terminal() && terminal_moves_cursor() ? ProgressMode::on : ProgressMode::off;
  }
  return g_progress_mode == ProgressMode::on;
}

// Asked afresh for every line, so that a resized terminal gets lines of its
// new width.
int terminal_width() {
  if (g_forced_width > 0) return g_forced_width;
  struct winsize size;
  if (ioctl(fileno(out()), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return kFallbackWidth;
}

// The columns a line may take at a terminal: all but the last, which would
// wrap it. 0 away from a terminal: no limit.
size_t line_room() {
  if (!at_terminal()) return 0;
  const int width = terminal_width();
  return width > 1 ? size_t(width - 1) : 1;
}

// The length of `text` cut to `room` columns, not inside a UTF-8
// character.
size_t cut_length(const char* text, size_t length, size_t room) {
  if (room == 0 || length <= room) return length;
  size_t at = room;
  while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  return at;
}

// Takes the line off the screen; the cursor stays where it was.
void erase_progress() {
  if (!g_progress.shown) return;
  FILE* f = out();
  fputs("\033D\033[2K\033M", f);
  fflush(f);
  g_progress.shown = false;
}

// The widest the texts right of the bar get: " 100%", a rate and a time
// left. The bar is sized for them from the first frame on, so that it
// keeps its width when the rate or the time left appear.
constexpr int kRightRoom =
    int(sizeof " 100%" - 1 + sizeof "  9999.9 sectors/s" - 1 + sizeof "  about 99 h 59 min left" - 1);
constexpr int kNarrowestBar = 10;

// "[#####.....]  42%  21.6 sectors/s  about 5 min 12 s left", fitted to
// `width` columns. Where the bar does not fit, the texts stand alone;
// where not all of them fit, whole texts go: the rate first, then the time
// left; the percentage stays.
void compose_progress(char* line, size_t size, int width) {
  ProgressLineState& p = g_progress;
  const ProgressEstimate e = meter_estimate(p.meter);
  char percent[8], rate[32] = "", left[48] = "";
  snprintf(percent, sizeof percent, "%3d%%", int(e.fraction * 100.0));
  if (e.rate_known) format_rate(e.rate, p.unit, rate, sizeof rate);
  if (e.time_left_known) format_time_left(e.seconds_left, left, sizeof left);

  const int room = width - 1;  // the last column would wrap the line
  if (width != p.drawn_width) {
    p.drawn_width = width;
    p.bar_width = room - 2 - kRightRoom;
  }
  char right[96];
  snprintf(right, sizeof right, " %s%s%s%s%s", percent, rate[0] ? "  " : "", rate, left[0] ? "  " : "", left);
  const int bar = p.bar_width;
  if (bar >= kNarrowestBar && bar + 2 + int(strlen(right)) <= room) {
    const int filled = int(e.fraction * bar);
    size_t at = 0;
    line[at++] = '[';
    for (int i = 0; i < bar && at + 1 < size; ++i) line[at++] = i < filled ? '#' : '.';
    line[at++] = ']';
    snprintf(line + at, size - at, "%s", right);
    return;
  }
  const char* rate_part = rate;
  const char* left_part = left;
  auto length = [&] {
    return int(strlen(percent) + (rate_part[0] ? 2 + strlen(rate_part) : 0) +
               (left_part[0] ? 2 + strlen(left_part) : 0));
  };
  if (length() > room) rate_part = "";
  if (length() > room) left_part = "";
  snprintf(line, size, "%s%s%s%s%s", percent, rate_part[0] ? "  " : "", rate_part, left_part[0] ? "  " : "", left_part);
  if (int(strlen(line)) > room) line[room > 0 ? room : 0] = '\0';
}

void draw_progress(uint64_t t) {
  char line[512];
  int width = terminal_width();
  if (width > int(sizeof line)) width = int(sizeof line);
  compose_progress(line, sizeof line, width);
  FILE* f = out();
  // Down a line, the cursor saved there; the line from its start, and the
  // screen below it cleared (what a narrowed terminal wrapped of the
  // previous line); back.
  fputs("\033D\0337\r", f);
  fputs(line, f);
  fputs("\033[J\0338\033M", f);
  fflush(f);
  g_progress.shown = true;
  g_progress.drawn_once = true;
  g_progress.last_draw = t;
}

void console_show_progress(uint64_t done, uint64_t total, ProgressUnit unit) {
  if (g_progress_mode == ProgressMode::off || !progress_on()) return;
  ProgressLineState& p = g_progress;
  const bool changed = done != p.done || total != p.total;
  p.done = done;
  p.total = total;
  p.unit = unit;
  if (total == 0) {
    // Nothing to measure, or a step that ended early: the line goes.
    erase_progress();
    p.finished = true;
    return;
  }
  if (done >= total) {
    // The end: the finished state is the last frame, then the line goes.
    if (!p.finished) {
      meter_update(&p.meter, done, total);
      if (p.drawn_once) draw_progress(coarse_monotonic_ms());
      erase_progress();
      p.finished = true;
      p.summary_ready = true;
      p.summary_done = total;
      p.summary_unit = unit;
      p.summary_ms = monotonic_ms() - p.meter.start_ms;
    }
    return;
  }
  if (p.finished && !changed) return;
  if (p.finished) p.summary_ready = false;  // a new count
  p.finished = false;
  // The coarse clock itself, not the gate: counts may come seconds apart
  // (a line of linecast), and a gate's stale reading would skip them. At a
  // terminal a reading per count costs nothing that shows.
  const uint64_t t = coarse_monotonic_ms();
  if (p.drawn_once && t - p.last_draw < kProgressIntervalMs) return;
  meter_update(&p.meter, done, total);
  draw_progress(t);
}

// Status texts and key polls share one gate. The coarse clock costs a few
// nanoseconds a reading, and its steps of a few milliseconds are fine for
// 50 ms throttling.
bool g_gate_on = true;
ClockGate g_gate;
uint64_t now() { return g_gate_on ? gate_time(&g_gate, coarse_monotonic_ms) : coarse_monotonic_ms(); }

// The quick path: the number of coming status texts and key polls that
// fall on the gate's last reading, at which no status text was due and the
// key source had just been asked. Such a status text is only kept, such a
// key poll reports no key, and neither looks at the clock. The count is at
// most one gate stride; should another port be installed meanwhile and this
// one again later, the rest of it delays the first few calls of the new use
// by no more than that.
uint32_t g_quick_calls = 0;

// ESC has been reported during this operation: every later poll reports it
// again (no quick path opens meanwhile). Each operation starts without.
bool g_esc_taken = false;
const StateReset g_esc_reset([] { g_esc_taken = false; });

bool status_due(uint64_t t) { return !g_written_once || t - g_last_write >= kStatusIntervalMs; }
bool key_poll_due(uint64_t t) { return !g_polled_once || t - g_last_poll >= kKeyPollIntervalMs; }

// Called at the end of a status text or key poll at gate time t: when
// neither a text nor a key poll is due at t, the calls that the gate still
// answers with t would all find the same and only keep their text or
// report no key, so they are handed to the quick path instead.
void open_quick_path(uint64_t t) {
  if (!g_gate_on || g_gate.left == 0 || g_esc_taken || status_due(t) || key_poll_due(t)) return;
  g_quick_calls = g_gate.left;
  g_gate.left = 0;
}

bool reserve_text(size_t size) { return deferred_reserve(&g_text, &g_text_capacity, size); }

// Formats into g_text; false when memory ran out.
bool format_text(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  const int length = reserve_text(256) ? vsnprintf(g_text, g_text_capacity, format, copy) : -1;
  va_end(copy);
  if (length < 0) return false;
  if (size_t(length) < g_text_capacity) return true;
  if (!reserve_text(size_t(length) + 1)) return false;
  vsnprintf(g_text, g_text_capacity, format, args);
  return true;
}

void write_status(const char* text) {
  FILE* f = out();
  // At a terminal a text never wraps: each would push the screen up a line.
  const size_t length = cut_length(text, strlen(text), line_room());
  fwrite(text, 1, length, f);
  fputc('\r', f);
  fflush(f);
  if (length + 1 > g_status_width) g_status_width = length + 1;
  g_written_once = true;
  g_last_write = now();
}

void flush_held() {
  const Held held = g_held;
  g_held = Held::none;
  if (held == Held::deferred) {
    if (deferred_render(g_deferred, &g_text, &g_text_capacity) < 0) return;
  } else if (held != Held::text) {
    return;
  }
  write_status(g_text);
}

// Keeps a status text that is not due.
void keep_status_v(const char* format, va_list args) {
  if (deferred_keep(&g_deferred, format, args)) {
    g_held = Held::deferred;
  } else if (format_text(format, args)) {
    g_held = Held::text;  // a format that cannot be kept is formatted now
  } else if (g_held == Held::deferred) {
    g_held = Held::none;  // the failed capture replaced the kept arguments
  }
}

// A status text off the quick path. Out of line, so that the quick path
// needs no registers of its own.
__attribute__((noinline)) void show_status_at_clock(const char* format, va_list args) {
  const uint64_t t = now();
  if (status_due(t)) {
    g_held = Held::none;
    if (format_text(format, args)) write_status(g_text);
    return;
  }
  keep_status_v(format, args);
  open_quick_path(t);
}

void console_show_status(const char* format, va_list args) {
  if (g_quick_calls == 0) {
    show_status_at_clock(format, args);
    return;
  }
  --g_quick_calls;
  keep_status_v(format, args);
}

void console_clear_status(char end) {
  flush_held();
  erase_progress();
  if (g_status_width == 0) return;
  FILE* f = out();
  if (end) fputc(end, f);
  fputc('\r', f);
  // The blanks, too, stay within a terminal that has become narrower.
  size_t blanks = g_status_width;
  const size_t room = line_room();
  if (room != 0 && blanks > room) blanks = room;
  for (size_t i = 0; i < blanks; ++i) fputc(' ', f);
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
void flush_held_when_due(uint64_t t) {
  if (g_held != Held::none && t - g_last_write >= kStatusIntervalMs) flush_held();
}

// Waits poll keys while no count comes (a peer that pauses): the line is
// drawn afresh, so that its rate falls and the time left grows.
void redraw_progress_when_due(uint64_t t) {
  ProgressLineState& p = g_progress;
  if (!p.shown || t - p.last_draw < kProgressIntervalMs) return;
  meter_update(&p.meter, p.done, p.total);
  draw_progress(t);
}

// A poll off the quick path, of any key or (esc_only) of ESC alone. Once
// ESC has been reported, every poll reports it again.
__attribute__((noinline)) bool poll_at_clock(int* code, bool esc_only) {
  if (g_esc_taken) {
    *code = kKeyEsc;
    return true;
  }
  const uint64_t t = now();
  flush_held_when_due(t);
  redraw_progress_when_due(t);
  if (!key_poll_due(t)) {
    open_quick_path(t);
    return false;
  }
  g_polled_once = true;
  g_last_poll = t;
  const KeySource& source = console_key_source();
  bool pressed;
  if (esc_only) {
    pressed = source.take_esc();
    *code = kKeyEsc;
  } else {
    pressed = source.poll(code);
  }
  g_esc_taken = pressed && *code == kKeyEsc;
  open_quick_path(t);
  return pressed;
}

bool console_poll_key(int* code) {
  if (g_quick_calls != 0) {
    --g_quick_calls;
    return false;
  }
  return poll_at_clock(code, false);
}

bool console_poll_break() {
  if (g_quick_calls != 0) {
    --g_quick_calls;
    return false;
  }
  int code = 0;
  return poll_at_clock(&code, true);
}

bool console_keys_exhausted() {
  flush_held_when_due(now());
  // Asked by waits that sleep between polls: their next poll reads the
  // clock afresh, whatever quick path or stride a fast run left behind, so
  // that a key typed during the sleep is taken at once.
  g_quick_calls = 0;
  g_gate.left = 0;
  // After ESC no other key comes.
  return g_esc_taken || console_key_source().exhausted();
}

void console_plain_output(const char* text) {
  flush_held();
  erase_progress();
  FILE* f = out();
  fputs(text, f);
  fflush(f);
}

// Waits sleep on the terminal; after an ESC there is nothing to wait for.
int console_key_fd() { return g_esc_taken ? -1 : console_key_source().wait_fd(); }

const UserPort kConsolePort = {console_show_error, console_show_status,    console_clear_status,
                               console_poll_key,   console_keys_exhausted, console_plain_output,
                               console_poll_break, console_show_progress,  console_key_fd};

// A status text still held at program end is shown, so the screen ends
// with the newest one.
// The progress line does not outlive the program.
void flush_at_exit() {
  flush_held();
  erase_progress();
}
struct FlushAtExit {
  FlushAtExit() { atexit(flush_at_exit); }
} g_flush_at_exit;

}  // namespace

const UserPort& console_user_port() { return kConsolePort; }

void console_port_set_output(FILE* f) {
  g_out = f;
  g_progress_mode = ProgressMode::undecided;
  g_terminal = TerminalMode::undecided;
  g_forced_width = 0;
}

void console_port_force_progress_line(int width) {
  g_progress_mode = ProgressMode::on;
  g_forced_width = width;
}

void console_port_reset() {
  g_esc_taken = false;
  g_held = Held::none;
  deferred_clear(&g_deferred);
  g_status_width = 0;
  g_written_once = false;
  g_last_write = 0;
  g_polled_once = false;
  g_last_poll = 0;
  g_gate = ClockGate{};
  g_quick_calls = 0;
  g_progress = ProgressLineState{};
}

void console_port_set_clock_gate(bool on) {
  g_gate_on = on;
  g_gate = ClockGate{};
  g_quick_calls = 0;
}

uint32_t console_port_quick_calls() { return g_quick_calls; }

size_t console_port_line_room() { return progress_on() ? line_room() : 0; }

void console_port_print_summary(const char* verb, uint64_t amount) {
  const ProgressLineState& p = g_progress;
  if (g_progress_mode != ProgressMode::on || !p.summary_ready) return;
  flush_held();
  erase_progress();
  const uint64_t done = amount != 0 ? amount : p.summary_done;
  char what[48], took[32], rate[32] = "";
  format_amount(done, p.summary_unit, what, sizeof what);
  format_duration(p.summary_ms, took, sizeof took);
  if (p.summary_ms > 0) format_rate(double(done) * 1000.0 / double(p.summary_ms), p.summary_unit, rate, sizeof rate);
  FILE* f = out();
  fprintf(f, "%s %s in %s%s%s%s\n", verb, what, took, rate[0] ? " (" : "", rate, rate[0] ? ")" : "");
  fflush(f);
}
