// The sector sinks: a card in memory and a card image file.
#include "sim/cardwriter/sector_sink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "cardaccess/card_disk.h"
#include "cardaccess/loop_backing.h"

namespace cardwriter {

// Checks the sector number once for all sinks, then hands the transfer to the subclass, whose
// read_sector() and write_sector() rely on that check. The memory sink copies straight to and from
// its vector. The image file sink collects a run of consecutive sectors in a buffer and writes it
// out as one block when the run breaks, the buffer fills, a read needs the file, or the sink is
// flushed or destroyed. Reads of sectors marked as failing are refused here, before a subclass
// sees them.
bool SectorSink::read(uint32_t n, uint8_t* out) {
  if (n >= sector_count() || failing_reads_.count(n) != 0) return false;
  return read_sector(n, out);
}

bool SectorSink::write(uint32_t n, const uint8_t* in) {
  if (n >= sector_count()) return false;
  return write_sector(n, in);
}

MemorySink::MemorySink(uint32_t sectors, uint8_t fill)
    : sectors_(sectors), bytes_(size_t(sectors) * kSectorSize, fill) {}

bool MemorySink::read_sector(uint32_t n, uint8_t* out) {
  std::memcpy(out, sector(n), kSectorSize);
  return true;
}

bool MemorySink::write_sector(uint32_t n, const uint8_t* in) {
  std::memcpy(sector(n), in, kSectorSize);
  return true;
}

namespace {

// Gathered writes go to the file in blocks of this many sectors (1 MiB).
constexpr uint32_t kGatherSectors = 2048;

// Loops because pread may deliver less than asked or be interrupted by a signal.
bool pread_all(int fd, uint8_t* out, size_t size, off_t offset) {
  while (size > 0) {
    const ssize_t got = ::pread(fd, out, size, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) {  // a short file reads as zero bytes past its end
      std::memset(out, 0, size);
      return true;
    }
    out += got;
    size -= size_t(got);
    offset += got;
  }
  return true;
}

bool pwrite_all(int fd, const uint8_t* in, size_t size, off_t offset) {
  while (size > 0) {
    const ssize_t put = ::pwrite(fd, in, size, offset);
    if (put < 0 && errno == EINTR) continue;
    // A result of 0 counts as failure too; otherwise the loop could go round without progress.
    if (put <= 0) return false;
    in += put;
    size -= size_t(put);
    offset += put;
  }
  return true;
}

}  // namespace

// Takes over `fd`, which the destructor closes. The buffer gets its full size here, so
// write_sector() can copy into it without growing it.
ImageFileSink::ImageFileSink(int fd, uint32_t sectors) : fd_(fd), sectors_(sectors) {
  gathered_.resize(size_t(kGatherSectors) * kSectorSize);
}

ImageFileSink::~ImageFileSink() {
  // Must come before the close, as it needs the descriptor. A failure cannot be reported from
  // here; a caller who wants to know calls flush() first.
  write_gathered();
  ::close(fd_);
}

namespace {

// The refusal of a path that is neither an image file nor a disk, in the
// words of the card programs; false for the others.
bool refuse_kind(CardPathKind kind, const std::string& path, std::string* error) {
  char text[PATH_MAX + 64];
  if (!card_path_refusal(kind, path.c_str(), text, sizeof text)) return false;
  if (error) *error = text;
  return true;
}

// A file that backs a loop device is a disk of the system's: it is never
// written here, neither truncated by create() nor changed by open().
bool refuse_loop_backing(const struct stat& st, const std::string& path, std::string* error) {
  char text[PATH_MAX + 128];
  if (!S_ISREG(st.st_mode) || !loop_backing_refusal(st.st_dev, st.st_ino, path.c_str(), text, sizeof text)) {
    return false;
  }
  if (error) *error = text;
  return true;
}

// Opens a plain file; what was opened is asked again, so that a path
// swapped for a FIFO or a device since its type was asked is refused.
// O_NONBLOCK keeps a FIFO from waiting, O_NOCTTY a terminal from becoming
// ours.
int open_plain_file(const std::string& path, int flags, std::string* error, const char* verb, uint64_t* bytes) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
  if (fd < 0) {
    if (error) *error = std::string("cannot ") + verb + " " + path + ": " + std::strerror(errno);
    return -1;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (error) *error = path + " is not an image file";
    ::close(fd);
    return -1;
  }
  if (refuse_loop_backing(st, path, error)) {
    ::close(fd);
    return -1;
  }
  *bytes = uint64_t(st.st_size);
  return fd;
}

}  // namespace

std::unique_ptr<ImageFileSink> ImageFileSink::create(const std::string& path, uint32_t sectors, std::string* error) {
  const CardPathKind kind = card_path_kind(path.c_str());
  if (refuse_kind(kind, path, error)) return nullptr;
  if (kind == CardPathKind::kBlockDevice) {
    // A new image would truncate what the disk holds: a card reader's disk
    // is written only through open(), after its checks.
    CardDisk disk;
    char text[PATH_MAX + 64];
    if (error) {
      *error = disk_refusal_text(find_card_disk(path.c_str(), &disk), path.c_str(), text, sizeof text)
                   ? std::string(text)
                   : path + " is a disk, not an image file";
    }
    return nullptr;
  }
  // Asked before the open, which would truncate it.
  struct stat existing;
  if (::stat(path.c_str(), &existing) == 0 && refuse_loop_backing(existing, path, error)) return nullptr;
  uint64_t bytes = 0;
  const int fd = open_plain_file(path, O_RDWR | O_CREAT | O_TRUNC, error, "create", &bytes);
  if (fd < 0) return nullptr;
  if (::ftruncate(fd, off_t(sectors) * off_t(kSectorSize)) != 0) {
    if (error) *error = "cannot size " + path + ": " + std::strerror(errno);
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<ImageFileSink>(new ImageFileSink(fd, sectors));
}

std::unique_ptr<ImageFileSink> ImageFileSink::open(const std::string& path, std::string* error) {
  const CardPathKind kind = card_path_kind(path.c_str());
  if (refuse_kind(kind, path, error)) return nullptr;
  uint64_t bytes = 0;
  int fd = -1;
  if (kind == CardPathKind::kBlockDevice) {
    // A card reader named by its node: the checks of the card programs.
    CardDisk disk;
    const DiskRefusal refusal = find_card_disk(path.c_str(), &disk);
    fd = refusal == DiskRefusal::kNone ? open_card_disk(disk, CardUse::read_write) : -1;
    if (fd < 0) {
      char text[PATH_MAX + 64];
      if (!error) return nullptr;
      if (disk_refusal_text(refusal, path.c_str(), text, sizeof text)) {
        *error = text;
      } else if (refusal == DiskRefusal::kNone) {
        *error = "cannot open " + path + ": the disk is mounted or in use";
      } else {
        *error = "cannot open " + path + ": no such disk";
      }
      return nullptr;
    }
    bytes = disk.bytes;
  } else {
    fd = open_plain_file(path, O_RDWR, error, "open", &bytes);
    if (fd < 0) return nullptr;
  }
  uint64_t sectors = bytes / kSectorSize;
  if (sectors > 0xFFFFFFFFu) sectors = 0xFFFFFFFFu;
  return std::unique_ptr<ImageFileSink>(new ImageFileSink(fd, uint32_t(sectors)));
}

bool ImageFileSink::write_gathered() {
  if (count_ == 0) return true;
  const bool ok = pwrite_all(fd_, gathered_.data(), size_t(count_) * kSectorSize, off_t(first_) * off_t(kSectorSize));
  count_ = 0;
  return ok;
}

bool ImageFileSink::flush() { return write_gathered(); }

bool ImageFileSink::read_sector(uint32_t n, uint8_t* out) {
  if (count_ > 0 && n >= first_ && n - first_ < count_) {
    std::memcpy(out, gathered_.data() + size_t(n - first_) * kSectorSize, kSectorSize);
    return true;
  }
  // The file must be up to date before it is read, so an earlier write's error can show up as a
  // failed read.
  if (!write_gathered()) return false;
  return pread_all(fd_, out, kSectorSize, off_t(n) * off_t(kSectorSize));
}

bool ImageFileSink::write_sector(uint32_t n, const uint8_t* in) {
  if (count_ > 0 && n >= first_ && n - first_ < count_) {  // a newer state of a gathered sector
    std::memcpy(gathered_.data() + size_t(n - first_) * kSectorSize, in, kSectorSize);
    return true;
  }
  // With first_ = 100 and count_ = 3, sector 103 extends the run, while 99 or 200 writes it out
  // and starts a new one. A full buffer does the same even for the next sector in order.
  if (count_ > 0 && (n - first_ != count_ || count_ == kGatherSectors || n < first_)) {
    if (!write_gathered()) return false;
  }
  if (count_ == 0) first_ = n;
  std::memcpy(gathered_.data() + size_t(count_) * kSectorSize, in, kSectorSize);
  ++count_;
  return true;
}

}  // namespace cardwriter
