// The image-file back end: a file holding a copy of a card, sector 0 at
// byte 0.
//
// The file must exist and be open for reading and writing (the "r+b" mode of
// a stream: no creation, no truncation). Access is by pread/pwrite at
// n * 512 on a descriptor, so offsets beyond 4 GB work. Reading a whole card
// is sequential; to come close to the speed of a plain file copy, a run of
// sequential reads is served from a read-ahead window of kWindowSectors
// sectors, refilled with one large pread when a sequential read leaves it.
// Isolated reads (the binary search over the card) read one sector only.
// Writes go straight to the file and update the window when it holds the
// sector, so the window never shows stale data.
//
// This back end reports nothing: its callers name the sector that failed,
// and card_open reports a failed open.
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "cardaccess/card_access.h"
#include "runtime/options.h"

namespace {

constexpr size_t kSector = 512;
constexpr uint32_t kWindowSectors = 1024;  // 512 KiB read-ahead

struct ImageFile {
  int fd = -1;
  uint8_t* window = nullptr;     // kWindowSectors * kSector bytes, or none
  uint32_t window_first = 0;     // first sector held in the window
  uint32_t window_count = 0;     // sectors held (0: window empty)
  uint32_t last_read = 0;        // sector of the previous read
  bool have_last_read = false;
};
ImageFile g_image;

off_t sector_offset(uint32_t sector) { return static_cast<off_t>(sector) * static_cast<off_t>(kSector); }

// pread/pwrite until `size` bytes moved, end of file or an error.
// Returns the bytes moved.
size_t read_fully(int fd, void* buffer, size_t size, off_t offset) {
  size_t done = 0;
  while (done < size) {
    const ssize_t got = pread(fd, static_cast<uint8_t*>(buffer) + done, size - done, offset + static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  return done;
}

size_t write_fully(int fd, const void* buffer, size_t size, off_t offset) {
  size_t done = 0;
  while (done < size) {
    const ssize_t put =
        pwrite(fd, static_cast<const uint8_t*>(buffer) + done, size - done, offset + static_cast<off_t>(done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) break;
    done += static_cast<size_t>(put);
  }
  return done;
}

bool in_window(uint32_t sector) {
  return g_image.window_count > 0 && sector >= g_image.window_first &&
         sector - g_image.window_first < g_image.window_count;
}

// Fills the window from `sector` on, up to the capacity. True when it then
// holds `sector`.
bool fill_window(uint32_t sector) {
  const uint32_t capacity = card_capacity();
  uint32_t count = kWindowSectors;
  if (capacity - sector < count) count = capacity - sector;  // sector < capacity
  g_image.window_count = 0;
  const size_t got = read_fully(g_image.fd, g_image.window, count * kSector, sector_offset(sector));
  g_image.window_first = sector;
  g_image.window_count = static_cast<uint32_t>(got / kSector);
  return g_image.window_count > 0;
}

void release_window() {
  free(g_image.window);
  g_image.window = nullptr;
  g_image.window_count = 0;
}

bool image_open() {
  set_card_capacity(0);
  const char* path = tool_options().driver;
  const int fd = open(path, O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  const off_t size = lseek(fd, 0, SEEK_END);
  if (size < 0) {
    close(fd);
    return false;
  }
  // Whole sectors only; sector numbers are 32-bit, so a larger file is cut
  // to the last addressable sector.
  const uint64_t sectors = static_cast<uint64_t>(size) / kSector;
  uint32_t capacity = sectors > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(sectors);
  const uint32_t cardsize = tool_options().cardsize;
  if (cardsize > 2 && cardsize < capacity) capacity = cardsize;

  g_image = ImageFile{};
  g_image.fd = fd;
  // Without memory for the window every read goes to the file directly.
  g_image.window = static_cast<uint8_t*>(malloc(kWindowSectors * kSector));
  set_card_capacity(capacity);
  return true;
}

bool image_read(uint8_t* buffer, uint32_t sector) {
  if (g_image.fd < 0 || sector >= card_capacity()) return false;
  const bool sequential = g_image.have_last_read && sector == g_image.last_read + 1;
  g_image.last_read = sector;
  g_image.have_last_read = true;
  if (in_window(sector) || (g_image.window != nullptr && sequential && fill_window(sector))) {
    memcpy(buffer, g_image.window + static_cast<size_t>(sector - g_image.window_first) * kSector, kSector);
    return true;
  }
  return read_fully(g_image.fd, buffer, kSector, sector_offset(sector)) == kSector;
}

bool image_write(const uint8_t* buffer, uint32_t sector) {
  if (g_image.fd < 0 || sector >= card_capacity()) return false;
  const bool written = write_fully(g_image.fd, buffer, kSector, sector_offset(sector)) == kSector;
  if (in_window(sector)) {
    if (written) {
      memcpy(g_image.window + static_cast<size_t>(sector - g_image.window_first) * kSector, buffer, kSector);
    } else {
      g_image.window_count = 0;  // the file's content of that sector is unknown now
    }
  }
  return written;
}

bool image_close() {
  release_window();
  if (g_image.fd < 0) return true;
  const int fd = g_image.fd;
  g_image = ImageFile{};
  return close(fd) == 0;
}

}  // namespace

const CardBackend kImageFileBackend = {image_open, image_read, image_write, image_close};
