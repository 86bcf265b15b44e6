// Scripted keys for tests.
#include "runtime/console_keys_fake.h"

#include <cstring>

namespace {

// A NUL ends the script, and g_next never moves past it, so later polls keep finding no key.
char g_keys[256];
int g_next = 0;
int g_polls = 0;
bool g_exhaust = false;

bool fake_poll(int* code) {
  ++g_polls;
  if (!g_keys[g_next]) return false;
  *code = static_cast<unsigned char>(g_keys[g_next++]);
  return true;
}

bool fake_take_esc() {
  ++g_polls;
  // Any other key stays at g_next: with "y\x1b" this fails until fake_poll() has taken the 'y'.
  if (g_keys[g_next] != 27) return false;
  ++g_next;
  return true;
}

bool fake_exhausted() { return g_exhaust && !g_keys[g_next]; }

const KeySource kFakeSource = {fake_poll, fake_take_esc, fake_exhausted, [] { return -1; }};

}  // namespace

void fake_keys_install(const char* keys, bool exhausted_at_end) {
  size_t n = strlen(keys);
  // Keeps the first 255 keys of a longer script, leaving room for the NUL.
  if (n >= sizeof g_keys) n = sizeof g_keys - 1;
  memcpy(g_keys, keys, n);
  g_keys[n] = '\0';
  g_next = 0;
  g_polls = 0;
  g_exhaust = exhausted_at_end;
  set_console_key_source(&kFakeSource);
}

int fake_keys_polls() { return g_polls; }

// The poll count stays readable until the next install.
void fake_keys_remove() { set_console_key_source(nullptr); }
