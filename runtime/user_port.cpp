// The free functions of the user-message port.
#include "runtime/user_port.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/clock.h"
#include "runtime/log.h"
#include "runtime/operation.h"

namespace {

// With no port installed: nothing to show and no key, ever.
// clang-format off
const UserPort kNoPort = {
    [](const char*) {},
    [](const char*, va_list) {},
    [](char) {},
    [](int*) { return false; },
    [] { return true; },
    [](const char*) {},
};
// clang-format on

const char kErrorPrefix[] = "ERROR: ";
const char kUserBreak[] = "user break";

// The newest error shown in this operation was "user break".
bool g_break_reported = false;
const StateReset g_break_reset([] { g_break_reported = false; });

// Formats into a buffer of exactly the needed size; nullptr when it cannot
// be obtained.
char* format_alloc(const char* prefix, const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  int length = vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (length < 0) return nullptr;
  size_t prefix_len = strlen(prefix);
  char* text = static_cast<char*>(malloc(prefix_len + size_t(length) + 1));
  if (!text) return nullptr;
  memcpy(text, prefix, prefix_len);
  vsnprintf(text + prefix_len, size_t(length) + 1, format, args);
  return text;
}

}  // namespace

const UserPort* user_port_detail::g_installed = &kNoPort;
using user_port_detail::g_installed;

void set_user_port(const UserPort* port) { g_installed = port ? port : &kNoPort; }

const UserPort* user_port() { return g_installed == &kNoPort ? nullptr : g_installed; }

void error_message_v(const char* format, va_list args) {
  if (quiet()) return;
  va_list copy;
  va_copy(copy, args);
  char* text = format_alloc(kErrorPrefix, format, copy);
  va_end(copy);
  if (!text) {
    // Without memory the message is still shown, cut; the log line is skipped.
    char cut[512];
    vsnprintf(cut, sizeof cut, format, args);
    g_break_reported = strcmp(cut, kUserBreak) == 0;
    g_installed->show_error(cut);
    return;
  }
  g_break_reported = strcmp(text + sizeof kErrorPrefix - 1, kUserBreak) == 0;
  g_installed->show_error(text + sizeof kErrorPrefix - 1);
  log_line("%s", text);
  free(text);
}

void error_message(const char* format, ...) {
  va_list args;
  va_start(args, format);
  error_message_v(format, args);
  va_end(args);
}

bool stopped_by_user() {
  if (!break_requested()) return false;
  if (!g_break_reported) error_message("%s", kUserBreak);
  return true;
}

void status_message(const char* format, ...) {
  va_list args;
  va_start(args, format);
  g_installed->show_status(format, args);
  va_end(args);
}

void status_clear(char end) { g_installed->clear_status(end); }

bool keys_exhausted() { return break_signal() != 0 || g_installed->keys_exhausted(); }

int key_wait_fd() { return g_installed->key_fd != nullptr ? g_installed->key_fd() : -1; }

void plain_output(const char* format, ...) {
  va_list args;
  va_start(args, format);
  char* text = format_alloc("", format, args);
  va_end(args);
  if (text) {
    g_installed->plain_output(text);
    free(text);
  }
}

int wait_for_key(const char* accepted, int on_exhausted) {
  for (;;) {
    int code = 0;
    const bool pressed = key_poll(&code);
    if (pressed) {
      int key = (code >= 0 && code < 256) ? toupper(code) : code;
      if (key > 0 && key < 256 && strchr(accepted, key)) return key;
    }
    // Also after a key that is not accepted: an ESC comes back at every
    // poll, and the source then counts as exhausted.
    if (keys_exhausted()) return on_exhausted;
    // A key that came is followed at once by the next poll.
    if (!pressed) sleep_ms(10);
  }
}
