// A file opened read-only and mapped into memory: the ByteSource of the
// programs.
//
// Small reads copy from the mapping, large ones (64 KiB and more) read the
// file with pread. A mapped file that another process cuts makes every
// access to the lost pages raise SIGBUS: the copies run under a guard that
// turns a SIGBUS during the copy into ReadStatus::cut, and pread gives a
// short read, so that a file cut at any moment never ends the process.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "recordfile/byte_source.h"

namespace recordfile {

class MappedFile : public ByteSource {
 public:
  struct Opened {
    std::unique_ptr<MappedFile> file;  // null on failure
    std::string error;                 // "cannot open FILE: reason" on failure
  };
  // Opens and maps `path`; an empty file opens too (size 0, nothing mapped).
  // Refuses what is not a regular file (a folder, a device, a FIFO).
  static Opened open(const std::string& path);

  ~MappedFile() override;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  uint64_t size() const override { return size_; }
  ReadStatus read(uint64_t offset, size_t length, uint8_t* out) const override;
  bool changed() const override;
  void release(uint64_t offset, uint64_t length) const override;

  const std::string& path() const { return path_; }

 private:
  MappedFile() = default;
  std::string path_;
  int fd_ = -1;
  const uint8_t* map_ = nullptr;
  uint64_t size_ = 0;
  int64_t mtime_sec_ = 0;
  int64_t mtime_nsec_ = 0;
};

}  // namespace recordfile
