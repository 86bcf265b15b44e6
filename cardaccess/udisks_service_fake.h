// A UDisks2 service for tests, behind the UDisks2 seam: it describes one
// disk as the knobs say and "opens" it by handing out a copy of a
// descriptor the test opened (a loop device, say, opened while still root).
//
//   FakeUDisksScope udisks;
//   fake_udisks().descriptor = open(loop, O_RDWR | O_EXCL | O_SYNC);
//   ... card_open() as a user who may not open the loop device ...
#pragma once

#include <string>

#include "cardaccess/udisks_service.h"

constexpr char kFakeUDisksObject[] = "/org/freedesktop/UDisks2/block_devices/sdq";

struct FakeUDisks {
  UDisksStatus describe_status = UDisksStatus::kOk;
  UDisksStatus open_status = UDisksStatus::kOk;
  std::string reason;  // of a failure
  bool removable = true;
  bool media = true;
  std::string mounted;      // a mounted partition, empty for none
  std::string mount_point;  // where
  int descriptor = -1;      // what an open hands a copy of; the test closes it
  // What was asked.
  int describes = 0;
  DeviceNumber described;
  std::string opened_object;
  CardUse opened_use = CardUse::read_write;
};

FakeUDisks& fake_udisks();

// Installs a reset fake for its lifetime, then the system seam again.
class FakeUDisksScope {
 public:
  FakeUDisksScope();
  ~FakeUDisksScope();
  FakeUDisksScope(const FakeUDisksScope&) = delete;
  FakeUDisksScope& operator=(const FakeUDisksScope&) = delete;
};
