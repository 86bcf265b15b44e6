#include "runtime/held_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

struct HeldFile {
  char* path;  // owned; nullptr for a free place
  dev_t dev;
  ino_t ino;
};

// An operation of the front end uses two at a time.
constexpr int kMaxHeld = 8;
HeldFile g_held[kMaxHeld];

HeldFile* find_held(const char* path) {
  for (HeldFile& held : g_held) {
    if (held.path != nullptr && strcmp(held.path, path) == 0) return &held;
  }
  return nullptr;
}

}  // namespace

bool hold_file(const char* path, int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  HeldFile* place = find_held(path);
  if (place == nullptr) {
    for (HeldFile& held : g_held) {
      if (held.path == nullptr) {
        place = &held;
        break;
      }
    }
    if (place == nullptr) return false;
    place->path = strdup(path);
    if (place->path == nullptr) return false;
  }
  place->dev = st.st_dev;
  place->ino = st.st_ino;
  return true;
}

void release_held_file(const char* path) {
  if (HeldFile* held = find_held(path)) {
    free(held->path);
    *held = HeldFile{};
  }
}

int open_checked(const char* path, int flags, mode_t mode) {
  const HeldFile* held = find_held(path);
  if (held == nullptr) return open(path, flags, mode);
  // The held file exists: it is never created anew under its name.
  const int fd = open(path, (flags & ~O_CREAT) | O_NOFOLLOW, mode);
  if (fd < 0) return fd;
  struct stat st;
  if (fstat(fd, &st) != 0 || st.st_dev != held->dev || st.st_ino != held->ino) {
    close(fd);
    errno = ESTALE;
    return -1;
  }
  return fd;
}
