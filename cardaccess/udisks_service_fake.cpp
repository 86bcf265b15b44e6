// The fake UDisks2 service (see udisks_service_fake.h).
#include "cardaccess/udisks_service_fake.h"

#include <fcntl.h>

#include <cstdio>

namespace {

// The one state behind the knobs, the records and both fake calls; tests change it between calls.
FakeUDisks& state() {
  static FakeUDisks fake;
  return fake;
}

// Records the request before looking at the status, so a test can see what was asked even when the
// answer is a failure.
UDisksStatus fake_describe(DeviceNumber disk, UDisksDisk* out, char* reason, size_t size) {
  FakeUDisks& f = state();
  ++f.describes;
  f.described = disk;
  *out = UDisksDisk{};
  if (f.describe_status != UDisksStatus::kOk) {
    snprintf(reason, size, "%s", f.reason.c_str());
    return f.describe_status;
  }
  snprintf(out->object, sizeof out->object, "%s", kFakeUDisksObject);
  out->removable = f.removable;
  out->media = f.media;
  snprintf(out->mounted, sizeof out->mounted, "%s", f.mounted.c_str());
  snprintf(out->mount_point, sizeof out->mount_point, "%s", f.mount_point.c_str());
  return UDisksStatus::kOk;
}

// Hands out a duplicate, so the code under test can close its descriptor while the test's stays
// open. With no descriptor set, the open fails.
UDisksStatus fake_open_device(const char* object, CardUse use, int* fd, char* reason, size_t size) {
  FakeUDisks& f = state();
  f.opened_object = object;
  f.opened_use = use;
  *fd = -1;
  if (f.open_status != UDisksStatus::kOk) {
    snprintf(reason, size, "%s", f.reason.c_str());
    return f.open_status;
  }
  *fd = f.descriptor >= 0 ? fcntl(f.descriptor, F_DUPFD_CLOEXEC, 3) : -1;
  if (*fd < 0) {
    snprintf(reason, size, "no descriptor");
    return UDisksStatus::kFailed;
  }
  return UDisksStatus::kOk;
}

const UDisksService kFakeService = {fake_describe, fake_open_device};

}  // namespace

FakeUDisks& fake_udisks() { return state(); }

// Resets knobs and records but closes no descriptor; that stays with the test.
FakeUDisksScope::FakeUDisksScope() {
  state() = FakeUDisks();
  set_udisks_service(&kFakeService);
}

FakeUDisksScope::~FakeUDisksScope() { set_udisks_service(nullptr); }
