// Attached loop devices, from sysfs (see loop_backing.h).
#include "cardaccess/loop_backing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>

namespace {

constexpr char kBlockFolder[] = "/sys/block";

// The backing file's path of loop device `entry`, without its line end;
// false when the device is not attached (the file is missing then).
bool backing_path(const char* entry, char* path, size_t size) {
  char name[sizeof kBlockFolder + NAME_MAX + 32];
  snprintf(name, sizeof name, "%s/%s/loop/backing_file", kBlockFolder, entry);
  const int fd = open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const ssize_t got = read(fd, path, size - 1);
  close(fd);
  if (got <= 0) return false;
  size_t length = size_t(got);
  if (path[length - 1] == '\n') --length;
  path[length] = '\0';
  return length > 0;
}

}  // namespace

bool loop_device_backed_by(dev_t dev, ino_t ino, char* device, size_t size) {
  DIR* folder = opendir(kBlockFolder);
  if (folder == nullptr) return false;
  bool found = false;
  while (const dirent* entry = readdir(folder)) {
    if (strncmp(entry->d_name, "loop", 4) != 0) continue;
    char path[PATH_MAX + 16];
    struct stat info;
    if (!backing_path(entry->d_name, path, sizeof path) || stat(path, &info) != 0) continue;
    if (info.st_dev == dev && info.st_ino == ino) {
      snprintf(device, size, "/dev/%s", entry->d_name);
      found = true;
      break;
    }
  }
  closedir(folder);
  return found;
}

bool loop_backing_refusal(dev_t dev, ino_t ino, const char* subject, char* text, size_t size) {
  char device[NAME_MAX + 8];
  if (!loop_device_backed_by(dev, ino, device, sizeof device)) return false;
  snprintf(text, size, "%s is in use as the loop device %s", subject, device);
  return true;
}
