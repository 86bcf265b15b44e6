/*
 * Attaches an image to a free loop device with losetup and detaches it on destruction. The
 * constructor ends with either path_ or problem_ set; while path_ is empty, the destructor and
 * partition() do nothing.
 */
#include "tests/support/loop_device.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool is_block_device(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISBLK(info.st_mode);
}

// The image name goes to the shell in single quotes; test images live in
// temporary folders, whose names hold none.
std::string quoted(const std::string& text) { return "'" + text + "'"; }

}  // namespace

LoopDevice::LoopDevice(const std::string& image, bool partitions, bool read_only) {
  if (geteuid() != 0) {
    problem_ = "loop devices need root";
    return;
  }
  if (system("command -v losetup >/dev/null 2>&1") != 0) {
    problem_ = "losetup is missing (util-linux)";
    return;
  }
  // With stderr joined to stdout, the first line is either the device's path or losetup's reason
  // for failing, which goes into problem_.
  const std::string command = std::string("losetup -f --show ") + (partitions ? "-P " : "") + (read_only ? "-r " : "") +
                              quoted(image) + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    problem_ = "cannot run losetup";
    return;
  }
  char line[256] = "";
  const bool got = fgets(line, sizeof line, pipe) != nullptr;
  pclose(pipe);
  line[strcspn(line, "\n")] = '\0';
  if (!got || strncmp(line, "/dev/loop", 9) != 0) {
    problem_ = std::string("losetup could not attach a loop device: ") + line;
    return;
  }
  path_ = line;
}

LoopDevice::~LoopDevice() {
  if (path_.empty()) return;
  const std::string command = "losetup -d " + path_ + " 2>/dev/null";
  (void)system(command.c_str());
}

// For /dev/loop0 and n = 1 the node is /dev/loop0p1. If it is not there yet, partx asks the kernel
// to add the partitions; "" means it is still missing afterwards.
std::string LoopDevice::partition(int n) const {
  if (path_.empty()) return "";
  const std::string node = path_ + "p" + std::to_string(n);
  if (!is_block_device(node)) {
    const std::string command = "partx -a " + path_ + " >/dev/null 2>&1";
    (void)system(command.c_str());
  }
  return is_block_device(node) ? node : "";
}
