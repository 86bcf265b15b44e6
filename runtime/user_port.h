// The user-message port: the only way the card code talks to the user.
//
// The card code (card access, preparation, reading) never writes to the
// console itself. It calls the free functions below; they apply the quiet
// flag, write error messages to the log, and hand the rest to the port that
// the running program installed: the console port of the console programs,
// or the progress window of the desktop front end.
#pragma once

#include <cstdarg>
#include <cstdint>

// What a program provides to show messages and read keys. Every member must
// be set. Texts arrive fully formatted.
struct UserPort {
  // Shows "ERROR: " + text. The quiet flag and the log line are handled by
  // error_message(); the port only shows.
  void (*show_error)(const char* text);
  // Shows a transient progress text that replaces the previous one.
  void (*show_status)(const char* text);
  // Removes the progress text; `end` (0 or '\n') is written first when not 0.
  void (*clear_status)(char end);
  // Returns at once: true with the key's code when a key press was waiting.
  bool (*poll_key)(int* code);
  // True once the key source can never deliver another key (standard input
  // at its end). Prompts that wait for one particular key use this to end
  // instead of waiting forever.
  bool (*keys_exhausted)();
  // Writes text straight to the user (banners, help, prompts). The desktop
  // front end has no console and drops it.
  void (*plain_output)(const char* text);
};

// Installs the port for all later messages. The console port is installed
// until a program installs another; passing nullptr restores it.
void set_user_port(const UserPort* port);
const UserPort& user_port();

// The console implementation (standard output and the console keys).
const UserPort& console_user_port();

// printf-like. Unless the quiet flag is on: shows "ERROR: " + message and
// writes the same text as one log line.
void error_message(const char* format, ...) __attribute__((format(printf, 1, 2)));
void error_message_v(const char* format, va_list args);

// printf-like transient progress text; never logged.
void status_message(const char* format, ...) __attribute__((format(printf, 1, 2)));
void status_clear(char end);

// The console port's quick path. While the console port is installed, it
// may set this to the number of coming status texts and key polls that fall
// on its last clock reading, at which no status text was due and the key
// source had just been asked: such a status text is only kept, such a key
// poll reports no key, and neither looks at the clock. Installing a port
// sets it to 0, so other ports get every call.
extern uint32_t g_console_quick_calls;

// key_poll() without the quick path: asks the installed port.
bool key_poll_port(int* code);

// Returns at once; true with the key code when a key press was waiting.
inline bool key_poll(int* code) {
  if (g_console_quick_calls != 0) {
    --g_console_quick_calls;
    return false;
  }
  return key_poll_port(code);
}
// True once no further key can ever arrive (see UserPort::keys_exhausted).
bool keys_exhausted();

// printf-like text straight to the user (not logged, not silenced).
void plain_output(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Waits for one of the keys in `accepted` (compared after upper-casing
// letters) and returns it. Other keys are ignored. When the key source is
// exhausted the wait ends with `on_exhausted` instead of hanging.
int wait_for_key(const char* accepted, int on_exhausted);

// Key codes the card code compares with.
constexpr int kKeyEsc = 27;
constexpr int kKeyReturn = 13;
