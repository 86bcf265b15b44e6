// Operation lifecycle: state resets at the start, closers at the end.
#include "runtime/operation.h"

#include <cstdlib>

namespace {

constexpr int kMaxResets = 32;
constexpr int kMaxClosers = 64;
constexpr int kMaxLevels = 8;  // nested scopes with a mark of their own

// Function-local statics: StateReset objects of other files register during
// static initialisation, in an order we do not control.
struct Registry {
  void (*resets[kMaxResets])();
  int reset_count;
  void (*closers[kMaxClosers])();
  int closer_count;
  int depth;             // operations in progress
  int mark[kMaxLevels];  // closer_count when each nested scope began
  bool exit_hook;
};

Registry& registry() {
  static Registry r{};
  return r;
}

// The mark of the scope at nesting `level` (0 outermost); scopes nested
// deeper than the marks share the last one.
int& mark_of(Registry& r, int level) { return r.mark[level < kMaxLevels ? level : kMaxLevels - 1]; }

// Runs the pending closers down to `mark`, newest first. Each is removed
// before it runs, so none runs twice, even when a closer ends the program.
void run_closers(int mark) {
  Registry& r = registry();
  while (r.closer_count > mark) {
    void (*closer)() = r.closers[--r.closer_count];
    closer();
  }
}

// Program end with closers still pending (exit() inside an operation, or
// closers registered outside one).
void run_all_closers() { run_closers(0); }

void ensure_exit_hook() {
  Registry& r = registry();
  if (!r.exit_hook) {
    r.exit_hook = true;
    atexit(run_all_closers);
  }
}

}  // namespace

StateReset::StateReset(void (*reset)()) {
  Registry& r = registry();
  if (r.reset_count < kMaxResets) r.resets[r.reset_count++] = reset;
}

OperationScope::OperationScope() {
  Registry& r = registry();
  ensure_exit_hook();
  mark_of(r, r.depth) = r.closer_count;
  ++r.depth;
  for (int i = 0; i < r.reset_count; ++i) r.resets[i]();
}

OperationScope::~OperationScope() {
  Registry& r = registry();
  --r.depth;
  run_closers(mark_of(r, r.depth));
}

void at_operation_end(void (*closer)()) {
  Registry& r = registry();
  ensure_exit_hook();
  // The same closer pending twice in one operation would close its resource
  // twice.
  int first = r.depth > 0 ? mark_of(r, r.depth - 1) : 0;
  for (int i = first; i < r.closer_count; ++i) {
    if (r.closers[i] == closer) return;
  }
  if (r.closer_count < kMaxClosers) {
    r.closers[r.closer_count++] = closer;
  } else {
    atexit(closer);
  }
}
