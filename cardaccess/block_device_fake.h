// A card reader for tests, behind the block-device seam: its volume
// kFakeVolumePath is the first partition of the disk kFakeDiskPath, whose
// sectors live in a plain file. The knobs make it a fixed disk, a reader
// without a card, a disk in use, and so on.
//
//   FakeBlockDeviceScope reader('q');   // driver=q: is the reader
//   fake_block_device().image = "card.img";
//   ... card_open() ...
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cardaccess/block_device.h"

constexpr char kFakeVolumePath[] = "/dev/fake-sdq1";
constexpr char kFakeDiskPath[] = "/dev/fake-sdq";
constexpr DeviceNumber kFakeVolumeNumber{8, 17};
constexpr DeviceNumber kFakeDiskNumber{8, 16};

struct FakeBlockDevice {
  bool exists = true;            // the device nodes are there
  bool number_known = true;      // the volume's disk can be found
  bool removable = true;         // false: a fixed disk
  std::optional<uint64_t> size;  // medium size in bytes; none: the image's size
  bool mounted = false;          // a partition of the disk is mounted
  bool held = false;             // the exclusive open fails with EBUSY (the disk is in use)
  bool write_protected = false;  // an open for writing fails with EROFS
  std::string image;             // the file that holds the disk's sectors
  // What the back end asked for.
  std::string size_path;    // the node whose size it asked
  std::string opened_path;  // the node it opened exclusively
  CardUse opened_use = CardUse::read_write;
};

FakeBlockDevice& fake_block_device();
void reset_fake_block_device();

// Installs a reset fake for its lifetime, with drive `letter` naming its
// volume (QX_DRIVE_<letter>); then the system seam and the variable's former
// value again.
class FakeBlockDeviceScope {
 public:
  explicit FakeBlockDeviceScope(char letter);
  ~FakeBlockDeviceScope();
  FakeBlockDeviceScope(const FakeBlockDeviceScope&) = delete;
  FakeBlockDeviceScope& operator=(const FakeBlockDeviceScope&) = delete;

 private:
  std::string variable_;
  std::optional<std::string> former_;
};
