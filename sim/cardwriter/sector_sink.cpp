// The sector sinks: a card in memory and a card image file.
#include "sim/cardwriter/sector_sink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace cardwriter {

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
    if (put <= 0) return false;
    in += put;
    size -= size_t(put);
    offset += put;
  }
  return true;
}

}  // namespace

ImageFileSink::ImageFileSink(int fd, uint32_t sectors) : fd_(fd), sectors_(sectors) {
  gathered_.resize(size_t(kGatherSectors) * kSectorSize);
}

ImageFileSink::~ImageFileSink() {
  write_gathered();
  ::close(fd_);
}

std::unique_ptr<ImageFileSink> ImageFileSink::create(const std::string& path, uint32_t sectors, std::string* error) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (error) *error = "cannot create " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  if (::ftruncate(fd, off_t(sectors) * off_t(kSectorSize)) != 0) {
    if (error) *error = "cannot size " + path + ": " + std::strerror(errno);
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<ImageFileSink>(new ImageFileSink(fd, sectors));
}

std::unique_ptr<ImageFileSink> ImageFileSink::open(const std::string& path, std::string* error) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    if (error) *error = "cannot open " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (error) *error = path + " is not an image file";
    ::close(fd);
    return nullptr;
  }
  uint64_t sectors = uint64_t(st.st_size) / kSectorSize;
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
  if (!write_gathered()) return false;
  return pread_all(fd_, out, kSectorSize, off_t(n) * off_t(kSectorSize));
}

bool ImageFileSink::write_sector(uint32_t n, const uint8_t* in) {
  if (count_ > 0 && n >= first_ && n - first_ < count_) {  // a newer state of a gathered sector
    std::memcpy(gathered_.data() + size_t(n - first_) * kSectorSize, in, kSectorSize);
    return true;
  }
  if (count_ > 0 && (n - first_ != count_ || count_ == kGatherSectors || n < first_)) {
    if (!write_gathered()) return false;
  }
  if (count_ == 0) first_ = n;
  std::memcpy(gathered_.data() + size_t(count_) * kSectorSize, in, kSectorSize);
  ++count_;
  return true;
}

}  // namespace cardwriter
