// The image-file back end: a file holding a copy of a card, sector 0 at
// byte 0.
//
// The file must exist and be open for reading and writing (the "r+b" mode of
// a stream: no creation, no truncation). Sector n lies at byte n * 512, in
// 64-bit offsets, so files beyond 4 GB are reached in full.
//
// Reading a whole card is sequential, and to come close to the speed of a
// plain file copy a run of sequential reads is served from a read-only
// shared mapping of the next kViewBytes of the file (no copy through a
// read buffer; the page cache itself is read). The view moves on when a
// sequential read leaves it; only one view is mapped at a time, so memory
// stays small whatever the card size. Where the file cannot be mapped, a
// read-ahead buffer of the same size filled by pread takes its place.
// Isolated reads (the binary search over the card) read one sector with
// pread. A sequential scan may also take a sector in place, without the
// copy (sector_view()).
//
// Writes go to the file with pwrite. A shared mapping shows the page cache,
// so the view sees every write at once; the read-ahead buffer is updated
// when it holds the sector.
//
// A view only covers bytes the file holds when it is mapped (its size is
// asked again each time), so a file that is shorter than the capacity
// taken at open gives failed reads there, not a fault.
//
// This back end reports nothing: its callers name the sector that failed,
// and card_open reports a failed open.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "cardaccess/card_access.h"
#include "cardaccess/image_file_testing.h"
#include "runtime/bulk_bytes.h"
#include "runtime/options.h"

namespace {

constexpr size_t kSector = 512;
constexpr size_t kViewBytes = 2u << 20;  // 4096 sectors
constexpr uint32_t kViewSectors = kViewBytes / kSector;
constexpr uint32_t kPrefetchAhead = 4;  // sectors

struct ImageFile {
  int fd = -1;
  // The sectors [first, first + count) are readable at `data`: a mapping
  // (mapped != nullptr) or the read-ahead buffer.
  const uint8_t* data = nullptr;
  uint32_t first = 0;
  uint32_t count = 0;
  void* mapped = nullptr;  // the mapping's start (page-aligned) and length
  size_t mapped_length = 0;
  bool cannot_map = false;  // mmap failed once: read ahead with pread
  uint8_t* buffer = nullptr;  // the read-ahead buffer, kViewBytes, made when needed
  uint32_t last_read = 0;     // sector of the previous read
  bool have_last_read = false;
};
ImageFile g_image;
bool g_allow_mapping = true;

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

bool in_view(uint32_t sector) {
  return g_image.count > 0 && sector >= g_image.first && sector - g_image.first < g_image.count;
}

void drop_view() {
  if (g_image.mapped != nullptr) munmap(g_image.mapped, g_image.mapped_length);
  g_image.mapped = nullptr;
  g_image.mapped_length = 0;
  g_image.data = nullptr;
  g_image.count = 0;
}

// Sectors to take into a view from `sector` on: up to kViewSectors, the
// capacity and what the file holds now.
uint32_t view_sectors_from(uint32_t sector) {
  uint32_t count = kViewSectors;
  const uint32_t capacity = card_capacity();
  if (capacity - sector < count) count = capacity - sector;  // sector < capacity
  const off_t size = lseek(g_image.fd, 0, SEEK_END);  // also right for block devices
  const off_t from = sector_offset(sector);
  if (size < from + static_cast<off_t>(kSector)) return 0;
  const uint64_t held = static_cast<uint64_t>(size - from) / kSector;
  if (held < count) count = static_cast<uint32_t>(held);
  return count;
}

// Maps the view from `sector` on. False when it cannot be mapped.
bool map_view(uint32_t sector, uint32_t count) {
  static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const off_t from = sector_offset(sector);
  const off_t start = from - static_cast<off_t>(static_cast<uint64_t>(from) % page);
  const size_t length = static_cast<size_t>(from - start) + size_t(count) * kSector;
  void* mapped = mmap(nullptr, length, PROT_READ, MAP_SHARED, g_image.fd, start);
  if (mapped == MAP_FAILED) return false;
  madvise(mapped, length, MADV_SEQUENTIAL);
  g_image.mapped = mapped;
  g_image.mapped_length = length;
  g_image.data = static_cast<const uint8_t*>(mapped) + (from - start);
  g_image.first = sector;
  g_image.count = count;
  return true;
}

// Fills the read-ahead buffer from `sector` on.
bool fill_buffer(uint32_t sector, uint32_t count) {
  if (g_image.buffer == nullptr) g_image.buffer = static_cast<uint8_t*>(malloc(kViewBytes));
  if (g_image.buffer == nullptr) return false;  // every read goes to the file directly then
  const size_t got = read_fully(g_image.fd, g_image.buffer, count * kSector, sector_offset(sector));
  g_image.data = g_image.buffer;
  g_image.first = sector;
  g_image.count = static_cast<uint32_t>(got / kSector);
  return g_image.count > 0;
}

// Moves the view to `sector`. True when it then holds `sector`.
bool move_view(uint32_t sector) {
  drop_view();
  const uint32_t count = view_sectors_from(sector);
  if (count == 0) return false;
  if (!g_image.cannot_map) {
    if (map_view(sector, count)) return true;
    g_image.cannot_map = true;
  }
  return fill_buffer(sector, count);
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
  g_image.cannot_map = !g_allow_mapping;
  set_card_capacity(capacity);
  return true;
}

// The sector's bytes in the view, moving the view on for a sequential read;
// nullptr when the view cannot hold it (the caller reads the file then).
const uint8_t* view_of(uint32_t sector) {
  const bool sequential = g_image.have_last_read && sector == g_image.last_read + 1;
  g_image.last_read = sector;
  g_image.have_last_read = true;
  if (in_view(sector) || (sequential && move_view(sector))) {
    const size_t at = static_cast<size_t>(sector - g_image.first) * kSector;
    // A sequential scan checks every byte of the sectors it reads: start
    // loading a sector a few ahead into the processor's cache, so
    // that its checksum does not wait on memory.
    if (sequential && sector - g_image.first + kPrefetchAhead < g_image.count) {
      const uint8_t* ahead = g_image.data + at + kPrefetchAhead * kSector;
      for (size_t line = 0; line < kSector; line += 64) __builtin_prefetch(ahead + line);
    }
    return g_image.data + at;
  }
  return nullptr;
}

bool image_read(uint8_t* buffer, uint32_t sector) {
  if (g_image.fd < 0 || sector >= card_capacity()) return false;
  if (const uint8_t* bytes = view_of(sector)) {
    copy_bytes(buffer, bytes, kSector);
    return true;
  }
  return read_fully(g_image.fd, buffer, kSector, sector_offset(sector)) == kSector;
}

bool image_write(const uint8_t* buffer, uint32_t sector) {
  if (g_image.fd < 0 || sector >= card_capacity()) return false;
  const bool written = write_fully(g_image.fd, buffer, kSector, sector_offset(sector)) == kSector;
  // A mapping shows the file as it is now; the read-ahead buffer is a copy.
  if (in_view(sector) && g_image.mapped == nullptr) {
    if (written) {
      memcpy(g_image.buffer + static_cast<size_t>(sector - g_image.first) * kSector, buffer, kSector);
    } else {
      g_image.count = 0;  // the file's content of that sector is unknown now
    }
  }
  return written;
}

bool image_close() {
  drop_view();
  free(g_image.buffer);
  g_image.buffer = nullptr;
  if (g_image.fd < 0) return true;
  const int fd = g_image.fd;
  g_image = ImageFile{};
  return close(fd) == 0;
}

const uint8_t* image_view(uint32_t sector) {
  if (g_image.fd < 0 || sector >= card_capacity()) return nullptr;
  return view_of(sector);
}

}  // namespace

const CardBackend kImageFileBackend = {image_open, image_read, image_write, image_close, image_view};

void image_file_allow_mapping(bool allow) { g_allow_mapping = allow; }
