// The free functions of the user-message port.
#include "runtime/user_port.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/clock.h"
#include "runtime/console_port.h"
#include "runtime/log.h"

namespace {

const UserPort* g_port = nullptr;

const char kErrorPrefix[] = "ERROR: ";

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

uint32_t g_console_quick_calls = 0;

void set_user_port(const UserPort* port) {
  g_port = port;
  g_console_quick_calls = 0;
}

const UserPort& user_port() { return g_port ? *g_port : console_user_port(); }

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
    user_port().show_error(cut);
    return;
  }
  user_port().show_error(text + sizeof kErrorPrefix - 1);
  log_line("%s", text);
  free(text);
}

void error_message(const char* format, ...) {
  va_list args;
  va_start(args, format);
  error_message_v(format, args);
  va_end(args);
}

namespace {

// A status text for a port other than the console's: formatted and shown.
// Out of line, so that its buffer does not weigh on the console's path.
__attribute__((noinline)) void show_formatted_status(const UserPort& port, const char* format, va_list args) {
  char text[256];
  va_list copy;
  va_copy(copy, args);
  const int length = vsnprintf(text, sizeof text, format, copy);
  va_end(copy);
  if (length >= 0 && size_t(length) < sizeof text) {
    port.show_status(text);
  } else if (char* long_text = format_alloc("", format, args)) {
    port.show_status(long_text);
    free(long_text);
  }
}

}  // namespace

void status_message(const char* format, ...) {
  va_list args;
  va_start(args, format);
  if (g_console_quick_calls != 0) {
    // The console promised that no text is due: the text is only kept.
    --g_console_quick_calls;
    console_keep_status_v(format, args);
  } else if (g_port == nullptr || g_port == &console_user_port()) {
    // The console shows only some of the texts and formats only those.
    console_status_v(format, args);
  } else {
    show_formatted_status(*g_port, format, args);
  }
  va_end(args);
}

void status_clear(char end) { user_port().clear_status(end); }

bool key_poll_port(int* code) { return user_port().poll_key(code); }

bool keys_exhausted() { return user_port().keys_exhausted(); }

void plain_output(const char* format, ...) {
  va_list args;
  va_start(args, format);
  char* text = format_alloc("", format, args);
  va_end(args);
  if (text) {
    user_port().plain_output(text);
    free(text);
  }
}

int wait_for_key(const char* accepted, int on_exhausted) {
  for (;;) {
    int code = 0;
    if (key_poll(&code)) {
      int key = (code >= 0 && code < 256) ? toupper(code) : code;
      if (key > 0 && key < 256 && strchr(accepted, key)) return key;
      continue;
    }
    if (keys_exhausted()) return on_exhausted;
    sleep_ms(10);
  }
}
