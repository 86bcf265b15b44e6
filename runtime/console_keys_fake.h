// A scripted key source for tests of code that waits for keys.
#pragma once

#include "runtime/console_keys.h"

// Keys to deliver, one per poll, in order, like piped standard input:
// take_esc() takes the next key only when it is ESC. Once they are used up
// the source reports no key; with `exhausted_at_end` it then also reports
// exhausted(), like standard input at its end. Installs the fake as the
// console source.
void fake_keys_install(const char* keys, bool exhausted_at_end);
// Polls made since the install (to check that a wait really polled).
int fake_keys_polls();
// Reinstalls the terminal source.
void fake_keys_remove();
