// Real block devices for tests: an image file attached to a loop device,
// detached again when the object goes, also when the test fails on the way.
//
//   LoopDevice disk(image, true);
//   ASSERT_TRUE(disk.attached()) << disk.problem();
//   ... disk.path() (/dev/loopN), disk.partition(1) (/dev/loopNp1) ...
//
// A test that needs one fails when it cannot be had (no root, no losetup,
// no loop devices in this machine or container); problem() says which.
#pragma once

#include <string>

class LoopDevice {
 public:
  // Attaches `image` to a free loop device, with its partition table
  // scanned when `partitions`, write-protected when `read_only` (as a card
  // with its lock switch set).
  LoopDevice(const std::string& image, bool partitions, bool read_only = false);
  ~LoopDevice();
  LoopDevice(const LoopDevice&) = delete;
  LoopDevice& operator=(const LoopDevice&) = delete;

  bool attached() const { return !path_.empty(); }
  const std::string& path() const { return path_; }
  // Why it is not attached.
  const std::string& problem() const { return problem_; }
  // The node of partition `n`, asking the kernel to scan the table when it
  // has not shown the partition yet; "" when there is none.
  std::string partition(int n) const;

 private:
  std::string path_;
  std::string problem_;
};
