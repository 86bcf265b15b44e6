#include "recordfile/mapped_file.h"

#include <fcntl.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace recordfile {

namespace {

// The copy in progress on this thread, if any: where SIGBUS jumps back to.
// Volatile, and fenced below: the compiler knows that memcpy does not read
// it and would otherwise drop the store before the copy.
thread_local sigjmp_buf* volatile t_copy_guard = nullptr;

struct sigaction g_previous_sigbus;
std::once_flag g_sigbus_installed;

// A SIGBUS inside a guarded copy means the mapped file lost the pages being
// read (it was cut): the copy is abandoned and reports the cut. Any other
// SIGBUS goes to whatever handled it before, or ends the process as it
// would have without us.
void on_sigbus(int signal_number, siginfo_t* info, void* context) {
  if (t_copy_guard != nullptr) siglongjmp(*t_copy_guard, 1);
  const struct sigaction& previous = g_previous_sigbus;
  if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
    previous.sa_sigaction(signal_number, info, context);
    return;
  }
  if (previous.sa_handler == SIG_IGN) return;
  if (previous.sa_handler != SIG_DFL && previous.sa_handler != nullptr) {
    previous.sa_handler(signal_number);
    return;
  }
  // Default action: returning runs the faulting access again, which now
  // meets the default disposition.
  signal(SIGBUS, SIG_DFL);
}

void install_sigbus_handler() {
  std::call_once(g_sigbus_installed, [] {
    struct sigaction action = {};
    action.sa_sigaction = on_sigbus;
    // SA_NODEFER: the jump out of the handler leaves the signal mask as the
    // copy found it, so the guard need not save and restore the mask.
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    sigaction(SIGBUS, &action, &g_previous_sigbus);
  });
}

// memcpy from the mapping; false when the pages are gone.
bool guarded_copy(uint8_t* out, const uint8_t* from, size_t length) {
  sigjmp_buf jump;
  if (sigsetjmp(jump, 0) != 0) {
    t_copy_guard = nullptr;
    return false;
  }
  t_copy_guard = &jump;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  memcpy(out, from, length);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  t_copy_guard = nullptr;
  return true;
}

// Reads of at least this size use pread (below). Smaller ones (single
// records) copy from the mapping under the guard.
constexpr size_t kLargeRead = 65536;

}  // namespace

MappedFile::Opened MappedFile::open(const std::string& path) {
  Opened result;
  auto fail = [&](const char* reason) {
    result.error = "cannot open " + path + ": " + reason;
    return std::move(result);
  };
  // O_NONBLOCK: opening a FIFO must not wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return fail(strerror(errno));
  struct stat st = {};
  if (fstat(fd, &st) != 0) {
    const int e = errno;
    ::close(fd);
    return fail(strerror(e));
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return fail(S_ISDIR(st.st_mode) ? "is a folder" : "not a regular file");
  }
  std::unique_ptr<MappedFile> file(new MappedFile());
  file->path_ = path;
  file->fd_ = fd;
  file->size_ = uint64_t(st.st_size);
  file->mtime_sec_ = int64_t(st.st_mtim.tv_sec);
  file->mtime_nsec_ = int64_t(st.st_mtim.tv_nsec);
  if (file->size_ > 0) {
    void* map = mmap(nullptr, size_t(file->size_), PROT_READ, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) return fail(strerror(errno));
    file->map_ = static_cast<const uint8_t*>(map);
    madvise(map, size_t(file->size_), MADV_SEQUENTIAL);
  }
  install_sigbus_handler();
  result.file = std::move(file);
  return result;
}

MappedFile::~MappedFile() {
  if (map_ != nullptr) munmap(const_cast<uint8_t*>(map_), size_t(size_));
  if (fd_ >= 0) ::close(fd_);
}

ReadStatus MappedFile::read(uint64_t offset, size_t length, uint8_t* out) const {
  if (length == 0) return ReadStatus::ok;
  if (offset > size_ || length > size_ - offset) return ReadStatus::cut;
  if (length >= kLargeRead) {
    // Large reads go through the file rather than the mapping: no page
    // faults, no pages left mapped in this process, and a cut file gives a
    // short read.
    size_t done = 0;
    while (done < length) {
      const ssize_t n = pread(fd_, out + done, length - done, off_t(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return ReadStatus::cut;
      done += size_t(n);
    }
    return ReadStatus::ok;
  }
  return guarded_copy(out, map_ + offset, length) ? ReadStatus::ok : ReadStatus::cut;
}

bool MappedFile::changed() const {
  struct stat st = {};
  if (fstat(fd_, &st) != 0) return true;
  return uint64_t(st.st_size) != size_ || int64_t(st.st_mtim.tv_sec) != mtime_sec_ ||
         int64_t(st.st_mtim.tv_nsec) != mtime_nsec_;
}

void MappedFile::release(uint64_t offset, uint64_t length) const {
  if (map_ == nullptr || offset >= size_) return;
  const uint64_t page = uint64_t(sysconf(_SC_PAGESIZE));
  const uint64_t begin = (offset + page - 1) / page * page;  // whole pages inside the range only
  const uint64_t end = std::min(size_, offset + length) / page * page;
  if (end > begin) madvise(const_cast<uint8_t*>(map_) + begin, size_t(end - begin), MADV_DONTNEED);
}

}  // namespace recordfile
