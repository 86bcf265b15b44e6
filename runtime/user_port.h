// The user-message port: the only way the card code talks to the user.
//
// The card code (card access, preparation, reading) never writes to the
// console itself. It calls the free functions below; they apply the quiet
// flag, write error messages to the log, and hand every call to the port
// that the running program installed: the console port of the console
// programs (console_port.h), or the progress window of the desktop front
// end. How a port shows texts, how long a line it can hold and how often it
// looks at the clock or its events are its own business.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "runtime/break_signals.h"

// Key codes the card code compares with.
constexpr int kKeyEsc = 27;
constexpr int kKeyReturn = 13;

// What an operation counts its progress in.
enum class ProgressUnit : unsigned char { sectors, bytes, lines };

// What a program provides to show messages and read keys. Every member but
// the optional poll_break and show_progress must be set.
struct UserPort {
  // Shows "ERROR: " + text; `text` is the formatted message without the
  // prefix. The quiet flag and the log line are handled by error_message();
  // the port only shows.
  void (*show_error)(const char* text);
  // Shows a transient progress text that replaces the previous one, given
  // as a printf format and its arguments: a port that shows only some of
  // many texts formats only those. The port may consume `args` during the
  // call (va_copy for more than one pass) but must keep nothing that points
  // into them.
  void (*show_status)(const char* format, va_list args);
  // Removes the progress text; `end` (0 or '\n') is written first when not 0.
  void (*clear_status)(char end);
  // Returns at once: true with the key's code when a key press was waiting.
  // Once a poll of either kind has reported ESC, every later poll of the
  // same operation reports ESC, so that an operation ends with "user break"
  // at once instead of at each of its attempts (the desktop front end's
  // Cancel flag stays set; the console port keeps the ESC until the next
  // operation begins).
  bool (*poll_key)(int* code);
  // True once the key source can never deliver another key but that ESC
  // (standard input at its end, or after ESC). Prompts that wait for one
  // particular key use this to end instead of waiting forever.
  bool (*keys_exhausted)();
  // Writes text straight to the user (banners, help, prompts such as the
  // logger back end's request to re-insert the card). The console writes
  // it as it comes; the desktop front end shows it as its progress line.
  void (*plain_output)(const char* text);
  // Optional. Returns at once: true when the user asks to stop (ESC); for
  // the waits that look for nothing else. A waiting key that is no ESC is
  // not taken where it can be kept for the next question (standard input
  // that is no terminal: its bytes are answers in order); typed at a
  // terminal during a wait it is dropped. Without it (nullptr) a key poll
  // stands in, and a key that is no ESC is dropped.
  bool (*poll_break)() = nullptr;
  // Optional. How far the operation has come: `done` out of `total` in
  // `unit`, sent beside the status texts and as often. A total of 0 means
  // that it is not known yet. Called as often as status texts, so a port
  // keeps the numbers and shows them at its own pace.
  void (*show_progress)(uint64_t done, uint64_t total, ProgressUnit unit) = nullptr;
  // Optional. A descriptor that turns readable when a key may be waiting
  // (the terminal), for waits that sleep in one poll() on it and on what
  // they wait for; -1 when keys arrive some other way. Without it
  // (nullptr), or with -1, a sleeping wait comes back to poll the keys
  // every kKeyPollSliceMs.
  int (*key_fd)() = nullptr;
};

// How long a wait sleeps at most between two key polls when the port has no
// key descriptor (long enough to sleep, short enough to answer Cancel and
// to let the desktop front end pump its events).
constexpr int kKeyPollSliceMs = 10;

// Installs the port for all later calls. Without one (nullptr) nothing is
// shown, no key arrives and the keys count as exhausted, so that a wait for
// a key ends at once.
void set_user_port(const UserPort* port);
// The installed port, or nullptr.
const UserPort* user_port();

// printf-like. Unless the quiet flag is on: shows "ERROR: " + message and
// writes the same text as one log line.
void error_message(const char* format, ...) __attribute__((format(printf, 1, 2)));
void error_message_v(const char* format, va_list args);

// After a failed step: true when the user has asked to stop (ESC, which
// every later poll of the operation repeats). The operation then ends on
// "user break", reported here unless it is the newest error already, and
// the step adds no line of its own that would only restate the break as a
// failure ("read error at sector 242").
bool stopped_by_user();

// printf-like transient progress text; never logged.
void status_message(const char* format, ...) __attribute__((format(printf, 1, 2)));
void status_clear(char end);

namespace user_port_detail {
// The installed port; never null (without one, a port that shows nothing).
// Only set_user_port() sets it.
extern const UserPort* g_installed;
}  // namespace user_port_detail

// Returns at once; true with the key code when a key press was waiting.
// After a break signal (break_signals.h) every poll reports ESC, whatever
// the port. Inline, so that the port's own poll is where it decides how
// much a poll costs.
inline bool key_poll(int* code) {
  if (break_signal() != 0) {
    *code = kKeyEsc;
    return true;
  }
  return user_port_detail::g_installed->poll_key(code);
}
// True once no further key can ever arrive (see UserPort::keys_exhausted),
// and after a break signal.
bool keys_exhausted();

// The port's key descriptor (see UserPort::key_fd), or -1.
int key_wait_fd();

// Returns at once; true when the user asks to stop (ESC, see
// UserPort::poll_break). Inline like key_poll: a scan asks after every
// record.
inline bool break_requested() {
  if (break_signal() != 0) return true;
  const UserPort* port = user_port_detail::g_installed;
  if (port->poll_break != nullptr) return port->poll_break();
  int code = 0;
  return port->poll_key(&code) && code == kKeyEsc;
}

// How far the operation has come (see UserPort::show_progress); not
// logged, not silenced. Inline like key_poll: a scan reports after every
// record.
inline void report_progress(uint64_t done, uint64_t total, ProgressUnit unit) {
  const UserPort* port = user_port_detail::g_installed;
  if (port->show_progress != nullptr) port->show_progress(done, total, unit);
}

// Takes the progress away (a total that is not known), for a step that
// ends before its count reached the total.
inline void hide_progress() { report_progress(0, 0, ProgressUnit::sectors); }

// printf-like text straight to the user (not logged, not silenced).
void plain_output(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Waits for one of the keys in `accepted` (compared after upper-casing
// letters) and returns it. Other keys are ignored. When the key source is
// exhausted the wait ends with `on_exhausted` instead of hanging (also
// after an ESC that it does not accept, which every later poll repeats).
int wait_for_key(const char* accepted, int on_exhausted);
