// A stand-in for logind's inhibitor locks in tests: records every lock
// taken and released.
#pragma once

#include <string>
#include <vector>

#include "runtime/sleep_inhibitor.h"

struct FakeSleepInhibitor {
  struct Lock {
    std::string what, who, why, mode;
    bool released = false;
  };
  std::vector<Lock> locks;
  bool refuse = false;  // no logind: every take fails

  // Installs the stand-in for the lifetime of the object.
  FakeSleepInhibitor();
  ~FakeSleepInhibitor();
  FakeSleepInhibitor(const FakeSleepInhibitor&) = delete;
  FakeSleepInhibitor& operator=(const FakeSleepInhibitor&) = delete;
};
