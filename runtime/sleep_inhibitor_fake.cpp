// The stand-in for logind's inhibitor locks (see sleep_inhibitor_fake.h).
#include "runtime/sleep_inhibitor_fake.h"

namespace {

FakeSleepInhibitor* g_current = nullptr;

int fake_take(const char* what, const char* who, const char* why, const char* mode) {
  if (g_current == nullptr || g_current->refuse) return -1;
  g_current->locks.push_back({what, who, why, mode, false});
  // The handle is the lock's index, 0 for the first; released entries stay in the vector, so the
  // index keeps naming the same lock.
  return int(g_current->locks.size() - 1);
}

void fake_release(int handle) {
  if (g_current != nullptr && handle >= 0 && size_t(handle) < g_current->locks.size()) {
    g_current->locks[size_t(handle)].released = true;
  }
}

const SleepInhibitor kFake = {fake_take, fake_release};

}  // namespace

FakeSleepInhibitor::FakeSleepInhibitor() {
  g_current = this;
  set_sleep_inhibitor(&kFake);
}

FakeSleepInhibitor::~FakeSleepInhibitor() {
  // The seam goes back to logind first, so that it no longer leads to the fake once g_current is
  // null.
  set_sleep_inhibitor(nullptr);
  g_current = nullptr;
}
