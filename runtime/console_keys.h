// Console keys: the key source behind the console user port.
//
// The terminal source reads standard input without blocking. When standard
// input is a terminal it is switched to non-canonical input without echo at
// the first poll, for the rest of the run, and restored on every way out
// (normal exit, exit(), SIGINT, SIGTERM, SIGHUP). When standard input is a
// pipe or a file, its bytes are the keys: answers to the questions in
// order. In both cases a line feed counts as RETURN (13). At the end of
// non-terminal input the poll reports no key and exhausted() becomes true.
#pragma once

struct KeySource {
  // Returns at once: true with the key's code when a key press was waiting.
  bool (*poll)(int* code);
  // Returns at once: true when the waiting key was ESC, which is taken. Any
  // other waiting key is taken and dropped from a terminal (typed during a
  // wait) and kept for the next poll from a pipe or a file (the answer to a
  // later question).
  bool (*take_esc)();
  // True once no further key can arrive.
  bool (*exhausted)();
  // A descriptor that turns readable when a key may be waiting, to sleep
  // on: standard input while it is a terminal (where poll drops what is no
  // ESC, so a typed key does not keep it readable); -1 otherwise (a pipe's
  // answers stay readable until their questions come).
  int (*wait_fd)();
};

const KeySource& terminal_key_source();

// Puts the terminal back as it was before the first poll, if it was
// changed. Async-signal-safe.
void restore_console_terminal();

// The source the console port reads; nullptr restores the terminal source.
void set_console_key_source(const KeySource* source);
const KeySource& console_key_source();
