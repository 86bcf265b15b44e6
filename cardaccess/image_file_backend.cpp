// The image-file back end: a file holding a copy of a card, sector 0 at
// byte 0.
//
// The file must exist; it is opened for reading and writing (no creation,
// no truncation), or for reading alone when the operation only reads the
// card (CardUse::read_only), so that a read-only image can be read. A file
// that backs a loop device is refused for writing (loop_backing.h). An
// open that the system refuses gives its reason after "opening PC Card on
// %s". Sector n lies at byte n * 512, in 64-bit offsets, so files beyond 4
// GB are reached in full.
//
// A path that names a block device (/dev/sdb, /dev/disk/by-id/..., a
// partition) is a card reader named by its node: it goes through the checks
// of a removable drive (card_disk.h), and its whole disk is then read and
// written here like a file. A folder, a character device, a FIFO or a socket
// is refused with a message before anything is opened.
//
// Reading a whole card is sequential, and to come close to the speed of a
// plain file copy a run of sequential reads is served from read-ahead
// slots: a few large blocks of the file that a background thread reads
// (io_worker.h) while the caller works through the slot before them.
// Reading into memory of our own, not mapping the file, keeps the caller
// free of page faults and of the cost that unmapping has once a second
// thread shares the address space, and a file truncated meanwhile gives
// short reads instead of a fault. A run begins with a small block and
// doubles up to kSlotSectors, so that a few consecutive sectors do not
// read megabytes. Isolated reads (the binary search over the card) read
// one sector with pread. A sequential scan may also take a sector in
// place, without the copy (sector_view()).
//
// Writes go to the file with pwrite; a slot that holds the sector is
// updated, after any read of the run still under way has finished.
//
// A slot only covers bytes the file holds when it is queued (its size is
// asked again each time), so a file that is shorter than the capacity
// taken at open gives failed reads there.
//
// Sector access reports nothing: its callers name the sector that failed,
// and card_open reports a failed open.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "cardaccess/card_access.h"
#include "cardaccess/card_disk.h"
#include "cardaccess/image_file_worker.h"
#include "cardaccess/loop_backing.h"
#include "runtime/bulk_bytes.h"
#include "runtime/io_worker.h"
#include "runtime/options.h"
#include "runtime/shown_name.h"
#include "runtime/user_port.h"

namespace {

constexpr size_t kSector = 512;
constexpr uint32_t kSlotSectors = 2048;  // 1 MiB
constexpr uint32_t kFirstSlotSectors = 128;
constexpr int kSlots = 4;               // one being read by the caller, three ahead
constexpr uint32_t kPrefetchAhead = 4;  // sectors

struct Slot {
  uint8_t* bytes = nullptr;  // kSlotSectors sectors
  uint32_t first = 0;        // sectors [first, first + count) asked for
  uint32_t count = 0;
  uint32_t held = 0;  // sectors read, once the read is done
  bool pending = false;
  IoRequest request;
};

// The run: `queued` slots from `current` on (wrapping), in sector order,
// the current one read; the next slot to queue starts at `next_first` with
// `next_count` sectors at most. No run when queued is 0.
Slot g_slots[kSlots];

struct ImageFile {
  int fd = -1;
  int current = 0;
  int queued = 0;
  uint32_t next_first = 0;
  uint32_t next_count = 0;
  uint8_t* memory = nullptr;   // the slots' bytes, made with the first run
  IoWorker* worker = nullptr;  // started with the first run; without it, slots are read in turn
  bool no_memory = false;      // no run can be had: every read goes to the file
  uint32_t last_read = 0;      // sector of the previous read
  bool have_last_read = false;
};
ImageFile g_image;
bool g_allow_worker = true;

off_t sector_offset(uint32_t sector) { return static_cast<off_t>(sector) * static_cast<off_t>(kSector); }

// Reads or writes one sector of the file; io_perform retries interrupted
// and partial transfers. True when all its bytes moved.
bool transfer_sector(bool write, uint8_t* buffer, uint32_t sector) {
  IoRequest request;
  request.fd = g_image.fd;
  request.write = write;
  request.bytes = buffer;
  request.count = kSector;
  request.offset = sector_offset(sector);
  io_perform(&request);
  return request.done == kSector;
}

Slot& slot_at(int k) { return g_slots[(g_image.current + k) % kSlots]; }

// Takes the result of the slot's read, waiting for it if needed.
void finish_slot(Slot& slot) {
  if (!slot.pending) return;
  io_wait(&slot.request);
  slot.pending = false;
  slot.held = static_cast<uint32_t>(slot.request.done / kSector);
}

void end_run() {
  for (Slot& slot : g_slots) finish_slot(slot);
  for (Slot& slot : g_slots) slot.count = slot.held = 0;
  g_image.queued = 0;
}

// Sectors the next slot can take: up to next_count, the capacity and what
// the file holds now.
uint32_t next_slot_sectors() {
  const uint32_t sector = g_image.next_first;
  const uint32_t capacity = card_capacity();
  if (sector >= capacity) return 0;
  uint32_t count = g_image.next_count;
  if (capacity - sector < count) count = capacity - sector;
  const off_t size = lseek(g_image.fd, 0, SEEK_END);  // also right for block devices
  const off_t from = sector_offset(sector);
  if (size < from + static_cast<off_t>(kSector)) return 0;
  const uint64_t held = static_cast<uint64_t>(size - from) / kSector;
  if (held < count) count = static_cast<uint32_t>(held);
  return count;
}

// Queues the read of the run's next block into `slot`, behind the others.
// False when the card or the file holds no more.
bool queue_slot(Slot& slot) {
  slot.first = g_image.next_first;
  slot.count = next_slot_sectors();
  slot.held = 0;
  if (slot.count == 0) return false;
  g_image.next_first += slot.count;
  g_image.next_count = g_image.next_count * 2 < kSlotSectors ? g_image.next_count * 2 : kSlotSectors;
  IoRequest& request = slot.request;
  request.fd = g_image.fd;
  request.write = false;
  request.bytes = slot.bytes;
  request.count = size_t(slot.count) * kSector;
  request.offset = sector_offset(slot.first);
  if (g_image.worker != nullptr) {
    io_submit(g_image.worker, &request);
    slot.pending = true;
  } else {
    io_perform(&request);
    slot.held = static_cast<uint32_t>(request.done / kSector);
  }
  return true;
}

// Starts a run at `sector`. False when there can be none.
bool start_run(uint32_t sector) {
  end_run();
  if (g_image.no_memory) return false;
  if (g_image.memory == nullptr) {
    g_image.memory = static_cast<uint8_t*>(aligned_alloc(4096, size_t(kSlots) * kSlotSectors * kSector));
    if (g_image.memory == nullptr) {
      g_image.no_memory = true;
      return false;
    }
    for (int i = 0; i < kSlots; ++i) g_slots[i].bytes = g_image.memory + size_t(i) * kSlotSectors * kSector;
    if (g_allow_worker) g_image.worker = io_worker_acquire();
  }
  g_image.current = 0;
  g_image.next_first = sector;
  g_image.next_count = kFirstSlotSectors;
  while (g_image.queued < kSlots && queue_slot(slot_at(g_image.queued))) g_image.queued += 1;
  if (g_image.queued == 0) return false;
  finish_slot(slot_at(0));
  return true;
}

// Moves the run on to its next slot and queues the one it leaves behind.
// False at the end of the run.
bool advance_run() {
  Slot& left = slot_at(0);
  g_image.current = (g_image.current + 1) % kSlots;
  g_image.queued -= 1;
  left.count = left.held = 0;
  if (queue_slot(left)) g_image.queued += 1;
  if (g_image.queued == 0) return false;
  finish_slot(slot_at(0));
  return true;
}

bool in_slot(const Slot& slot, uint32_t sector) { return sector >= slot.first && sector - slot.first < slot.held; }

bool image_close();

// Opens a plain file named by the path. The path's type was asked before;
// what is opened is asked again, so that a path swapped meanwhile for a
// FIFO or a device is refused instead of read. O_NONBLOCK keeps a FIFO
// from waiting for a writer, O_NOCTTY a terminal from becoming ours; for a
// plain file they change nothing.
int open_image_file(const char* path) {
  const int access = card_use() == CardUse::read_only ? O_RDONLY : O_RDWR;
  const int fd = open(path, access | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    card_open_failed_with(errno);
    return -1;
  }
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return -1;
  }
  char refusal[sizeof(ShownName) + 64];
  if (access == O_RDWR &&
      loop_backing_refusal(info.st_dev, info.st_ino, shown_name(path).text, refusal, sizeof refusal)) {
    error_message("%s", refusal);
    close(fd);
    return -1;
  }
  return fd;
}

bool image_open() {
  // An image still open (an open without a close) is closed first, so
  // that its read-ahead thread and memory are not lost.
  if (g_image.fd >= 0) image_close();
  set_card_capacity(0);
  const char* path = tool_options().driver;
  const CardPathKind kind = card_path_kind(path);
  int fd = -1;
  if (kind == CardPathKind::kBlockDevice) {
    // A disk named by its path: the checks, messages and capacity report
    // of a card reader (card_disk.h).
    fd = card_disk_open(path, path);
    if (fd < 0) return false;
  } else {
    char refusal[PATH_MAX + 64];
    if (card_path_refusal(kind, path, refusal, sizeof refusal)) {
      error_message("%s", refusal);
      return false;
    }
    if (kind != CardPathKind::kImageFile) {
      // Missing: the system's reason follows card_open's message.
      struct stat info;
      if (stat(path, &info) != 0) card_open_failed_with(errno);
      return false;
    }
    fd = open_image_file(path);
    if (fd < 0) return false;
  }
  const off_t size = lseek(fd, 0, SEEK_END);
  if (size < 0) {
    close(fd);
    set_card_capacity(0);
    return false;
  }
  g_image = ImageFile{};
  g_image.fd = fd;
  // A plain image file writes no capacity log lines; cardsize still
  // applies. A disk's capacity is set by its open.
  if (kind != CardPathKind::kBlockDevice) {
    set_card_capacity(used_capacity(capacity_of_bytes(static_cast<uint64_t>(size))));
  }
  return true;
}

// The sector's bytes in a read-ahead slot, moving the run on for a
// sequential read; nullptr when no slot can hold it (the caller reads the
// file then).
const uint8_t* view_of(uint32_t sector) {
  const bool sequential = g_image.have_last_read && sector == g_image.last_read + 1;
  g_image.last_read = sector;
  g_image.have_last_read = true;
  bool held = g_image.queued > 0 && in_slot(slot_at(0), sector);
  if (!held && sequential) {
    // The next slot of the run, or a new run from here.
    const Slot& now = slot_at(0);
    if (g_image.queued > 1 && sector == now.first + now.count && now.held == now.count) {
      held = advance_run() && in_slot(slot_at(0), sector);
    } else {
      held = start_run(sector) && in_slot(slot_at(0), sector);
    }
  }
  if (!held) return nullptr;
  const Slot& slot = slot_at(0);
  const size_t at = static_cast<size_t>(sector - slot.first) * kSector;
  // A sequential scan checks every byte of the sectors it reads: start
  // loading a sector a few ahead into the processor's cache, so that its
  // checksum does not wait on memory.
  if (sequential && sector - slot.first + kPrefetchAhead < slot.held) {
    const uint8_t* ahead = slot.bytes + at + kPrefetchAhead * kSector;
    for (size_t line = 0; line < kSector; line += 64) __builtin_prefetch(ahead + line);
  }
  return slot.bytes + at;
}

bool image_read(uint8_t* buffer, uint32_t sector) {
  if (g_image.fd < 0 || sector >= card_capacity()) return false;
  if (const uint8_t* bytes = view_of(sector)) {
    copy_bytes(buffer, bytes, kSector);
    return true;
  }
  return transfer_sector(false, buffer, sector);
}

bool image_write(const uint8_t* buffer, uint32_t sector) {
  if (g_image.fd < 0 || sector >= card_capacity()) return false;
  // A read of the run that covers the sector must not cross the write.
  const bool in_run = g_image.queued > 0 && sector >= slot_at(0).first && sector < g_image.next_first;
  if (in_run) {
    for (Slot& slot : g_slots) finish_slot(slot);
  }
  // A write only reads the buffer.
  const bool written = transfer_sector(true, const_cast<uint8_t*>(buffer), sector);
  if (in_run) {
    if (!written) {
      end_run();  // the file's content of that sector is unknown now
    } else {
      for (Slot& slot : g_slots) {
        if (in_slot(slot, sector)) memcpy(slot.bytes + size_t(sector - slot.first) * kSector, buffer, kSector);
      }
    }
  }
  return written;
}

bool image_close() {
  end_run();
  if (g_image.worker != nullptr) io_worker_release(g_image.worker);
  free(g_image.memory);
  for (Slot& slot : g_slots) slot.bytes = nullptr;
  const int fd = g_image.fd;
  g_image = ImageFile{};
  if (fd < 0) return true;
  return close(fd) == 0;
}

const uint8_t* image_view(uint32_t sector) {
  if (g_image.fd < 0 || sector >= card_capacity()) return nullptr;
  return view_of(sector);
}

}  // namespace

const CardBackend kImageFileBackend = {image_open, image_read, image_write, image_close, image_view};

void image_file_allow_worker(bool allow) { g_allow_worker = allow; }
