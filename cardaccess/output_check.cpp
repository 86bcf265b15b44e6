// The check of an operation's outputs against the card and each other (see
// output_check.h).
#include "cardaccess/output_check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "cardaccess/block_device.h"
#include "cardaccess/card_access.h"
#include "cardaccess/loop_backing.h"
#include "runtime/shown_name.h"

namespace {

// What a path names for writing.
struct FileIdentity {
  enum Kind { unknown, file, to_create, block, other } kind = unknown;
  dev_t dev = 0;  // a file: its own; to_create: those of the folder it goes into
  ino_t ino = 0;
  char name[NAME_MAX + 1] = "";  // to_create: its name in that folder
  DeviceNumber disk;             // block: the whole disk that holds it
};

// The longest chain of symbolic links followed, as the system does.
constexpr int kMaxLinks = 40;

bool copy_path(char* to, const char* from, size_t length) {
  if (length >= PATH_MAX) return false;
  memcpy(to, from, length);
  to[length] = '\0';
  return true;
}

// A block device: its whole disk through the block-device seam, so that a
// test's fake disk counts as one.
bool whole_disk_of(const char* path, DeviceNumber* disk) {
  const BlockDevice& device = block_device();
  DeviceNumber number;
  if (!device.device_of(path, &number)) return false;
  if (!device.whole_disk(number, disk)) *disk = number;
  return true;
}

// Follows the path as open(O_CREAT) would: to an existing file, or to the
// name that would be made in an existing folder (also through a link whose
// target does not exist yet).
FileIdentity identity_of(const char* name) {
  FileIdentity identity;
  char path[PATH_MAX];
  if (!copy_path(path, name, strlen(name))) return identity;
  for (int links = 0; links <= kMaxLinks; ++links) {
    if (whole_disk_of(path, &identity.disk)) {
      identity.kind = FileIdentity::block;
      return identity;
    }
    struct stat info;
    if (stat(path, &info) == 0) {
      identity.kind = S_ISREG(info.st_mode) ? FileIdentity::file : FileIdentity::other;
      identity.dev = info.st_dev;
      identity.ino = info.st_ino;
      return identity;
    }
    if (errno != ENOENT) return identity;
    const char* slash = strrchr(path, '/');
    char folder[PATH_MAX];
    if (slash == nullptr) {
      strcpy(folder, ".");
    } else if (!copy_path(folder, path, slash == path ? 1 : size_t(slash - path))) {
      return identity;
    }
    const char* last = slash == nullptr ? path : slash + 1;
    if (lstat(path, &info) == 0 && S_ISLNK(info.st_mode)) {
      // A link to a file still to be made: open() makes its target.
      char target[PATH_MAX];
      const ssize_t length = readlink(path, target, sizeof target - 1);
      if (length <= 0) return identity;
      target[length] = '\0';
      if (target[0] == '/') {
        copy_path(path, target, size_t(length));
      } else if (snprintf(path, sizeof path, "%s/%s", folder, target) >= int(sizeof path)) {
        return identity;
      }
      continue;
    }
    if (last[0] == '\0' || strlen(last) > NAME_MAX || stat(folder, &info) != 0) return identity;
    identity.kind = FileIdentity::to_create;
    identity.dev = info.st_dev;
    identity.ino = info.st_ino;
    strcpy(identity.name, last);
    return identity;
  }
  return identity;
}

// What the driver names on this machine: an image file, a disk (a block
// device named by its path, or a drive letter), or nothing we can see (the
// logger, a PC Card driver).
FileIdentity card_identity(const char* driver) {
  switch (backend_index_for(driver)) {
    case kBackendImageFile: {
      FileIdentity identity = identity_of(driver);
      return identity.kind == FileIdentity::file || identity.kind == FileIdentity::block ? identity : FileIdentity{};
    }
    case kBackendRemovable: {
      FileIdentity identity;
      char path[PATH_MAX];
      if (drive_device_path(driver[0], path, sizeof path) && whole_disk_of(path, &identity.disk)) {
        identity.kind = FileIdentity::block;
      }
      return identity;
    }
    default: return FileIdentity{};
  }
}

bool same_file(const FileIdentity& a, const FileIdentity& b) {
  if (a.kind != b.kind || a.dev != b.dev || a.ino != b.ino) return false;
  if (a.kind == FileIdentity::file) return true;
  return a.kind == FileIdentity::to_create && strcmp(a.name, b.name) == 0;
}

bool same_disk(const FileIdentity& a, const FileIdentity& b) {
  return a.kind == FileIdentity::block && b.kind == FileIdentity::block && a.disk.major == b.disk.major &&
         a.disk.minor == b.disk.minor;
}

}  // namespace

bool outputs_refused(const char* driver, const OutputName* outputs, size_t count, char* text, size_t size) {
  const FileIdentity card = card_identity(driver);
  // Each output's identity, looked up once: the later ones are compared
  // with it. An output not written keeps the unknown one, which matches none.
  std::vector<FileIdentity> identities(count);
  for (size_t i = 0; i < count; ++i) {
    const OutputName& output = outputs[i];
    if (output.path == nullptr || output.path[0] == '\0') continue;
    identities[i] = identity_of(output.path);
    const FileIdentity& identity = identities[i];
    char subject[sizeof(ShownName) + 32];
    snprintf(subject, sizeof subject, "%s %s", output.option, shown_name(output.path).text);
    if (same_disk(identity, card) || (identity.kind == FileIdentity::file && same_file(identity, card))) {
      snprintf(text, size, "%s is the card (driver %s)", subject, shown_name(driver).text);
      return true;
    }
    if (identity.kind == FileIdentity::block) {
      snprintf(text, size, "%s is a block device, not a file", subject);
      return true;
    }
    if (identity.kind == FileIdentity::file && loop_backing_refusal(identity.dev, identity.ino, subject, text, size)) {
      return true;
    }
    for (size_t j = 0; j < i; ++j) {
      const OutputName& earlier = outputs[j];
      if (!same_file(identities[j], identity)) continue;
      snprintf(text, size, "%s %s and %s name the same file", earlier.option, shown_name(earlier.path).text, subject);
      return true;
    }
  }
  return false;
}
