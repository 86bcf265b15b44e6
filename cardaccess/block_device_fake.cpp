// The fake card reader (see block_device_fake.h).
#include "cardaccess/block_device_fake.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The seam's functions are plain pointers without a context argument, so they and
// fake_block_device() meet in this one object. It is built at the first call.
FakeBlockDevice& state() {
  static FakeBlockDevice fake;
  return fake;
}

bool same(DeviceNumber a, DeviceNumber b) { return a.major == b.major && a.minor == b.minor; }

bool fake_device_of(const char* path, DeviceNumber* device) {
  if (!state().exists) return false;
  if (strcmp(path, kFakeVolumePath) == 0) {
    *device = kFakeVolumeNumber;
  } else if (strcmp(path, kFakeDiskPath) == 0) {
    *device = kFakeDiskNumber;
  } else {
    return false;
  }
  return true;
}

// The partition 8:17 and the disk 8:16 both resolve to 8:16; any other number fails, as does every
// number once number_known is off.
bool fake_whole_disk(DeviceNumber device, DeviceNumber* disk) {
  if (!state().number_known || !(same(device, kFakeVolumeNumber) || same(device, kFakeDiskNumber))) return false;
  *disk = kFakeDiskNumber;
  return true;
}

bool fake_disk_path(DeviceNumber disk, char* path, size_t size) {
  if (!same(disk, kFakeDiskNumber)) return false;
  snprintf(path, size, "%s", kFakeDiskPath);
  return true;
}

bool fake_is_removable(DeviceNumber) { return state().removable; }

uint64_t fake_size_bytes(const char* path) {
  FakeBlockDevice& f = state();
  f.size_path = path;
  // Presence counts here, not the value: a size set to 0 plays a reader without a medium, while an
  // unset one falls through to the length of the image.
  if (f.size) return *f.size;
  struct stat info;
  return stat(f.image.c_str(), &info) == 0 ? uint64_t(info.st_size) : 0;
}

bool fake_is_mounted(DeviceNumber disk) { return state().mounted && same(disk, kFakeDiskNumber); }

int fake_open_exclusive(const char* path, DeviceNumber disk, CardUse use) {
  FakeBlockDevice& f = state();
  f.opened_path = path;
  f.opened_use = use;
  // A wrong path or number then returns -1 with errno 0, the seam's sign for a failure without a
  // system reason. The later failures set errno themselves.
  errno = 0;
  if (strcmp(path, kFakeDiskPath) != 0 || !same(disk, kFakeDiskNumber)) return -1;
  if (f.held || (f.write_protected && use == CardUse::read_write)) {
    // With both knobs set, a read_write open gives EBUSY, since held is looked at first.
    errno = f.held ? EBUSY : EROFS;
    return -1;
  }
  return open(f.image.c_str(), (use == CardUse::read_only ? O_RDONLY : O_RDWR) | O_CLOEXEC);
}

const BlockDevice kFakeBlockDevice = {fake_device_of,  fake_whole_disk, fake_disk_path,     fake_is_removable,
                                      fake_size_bytes, fake_is_mounted, fake_open_exclusive};

}  // namespace

FakeBlockDevice& fake_block_device() { return state(); }

// Clears the recorded paths along with the knobs. The object itself stays, so references from
// fake_block_device() remain valid.
void reset_fake_block_device() { state() = FakeBlockDevice(); }

FakeBlockDeviceScope::FakeBlockDeviceScope(char letter)
    : variable_(std::string("QX_DRIVE_") + char(toupper(static_cast<unsigned char>(letter)))) {
  // Copied at once, because the setenv below may invalidate the pointer. An empty value counts as
  // set and is put back as empty.
  if (const char* value = getenv(variable_.c_str())) former_ = value;
  setenv(variable_.c_str(), kFakeVolumePath, 1);
  reset_fake_block_device();
  set_block_device(&kFakeBlockDevice);
}

FakeBlockDeviceScope::~FakeBlockDeviceScope() {
  set_block_device(nullptr);
  if (former_) {
    setenv(variable_.c_str(), former_->c_str(), 1);
  } else {
    unsetenv(variable_.c_str());
  }
}
