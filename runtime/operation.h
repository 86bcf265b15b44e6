// The life of one card operation (a preparation or a reading).
//
// The entries primer_main and harvest_main may run several times in one
// process (the desktop front end calls them in-process). Each run begins
// with fresh process-wide state and, on every way out, closes exactly once
// what it opened. OperationScope does both: construct it first thing in an
// entry; its destructor runs the registered closers, newest first (so the
// card is closed before the log that records its closing).
#pragma once

class OperationScope {
 public:
  OperationScope();   // resets options, card state, log state, quiet flag
  ~OperationScope();  // runs the closers registered since construction
  OperationScope(const OperationScope&) = delete;
  OperationScope& operator=(const OperationScope&) = delete;
};

// Registers `closer` to run when the current operation ends. Without an
// operation in progress it runs at program exit instead.
void at_operation_end(void (*closer)());

// Resets hooks: each subsystem that keeps process-wide state registers a
// reset function once (at static initialisation) which OperationScope calls.
struct StateReset {
  explicit StateReset(void (*reset)());
};
