// For tests: a ByteSource over bytes in memory that can be cut, or made to
// look changed, at a chosen moment.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "recordfile/byte_source.h"

namespace recordfile {

class MemoryBytes : public ByteSource {
 public:
  explicit MemoryBytes(std::string bytes) : bytes_(std::move(bytes)), now_(bytes_.size()) {}

  uint64_t size() const override { return bytes_.size(); }
  ReadStatus read(uint64_t offset, size_t length, uint8_t* out) const override;
  bool changed() const override { return now_.load() != bytes_.size() || changed_.load(); }

  // From now on the file holds only its first `size` bytes.
  void cut_to(uint64_t size) { now_ = size; }
  // After `reads` more reads, the file holds only its first `size` bytes.
  void cut_after(uint64_t reads, uint64_t size) {
    cut_size_ = size;
    reads_left_ = int64_t(reads);
  }
  void mark_changed() { changed_ = true; }
  uint64_t reads() const { return reads_.load(); }

 private:
  std::string bytes_;
  mutable std::atomic<uint64_t> now_;
  mutable std::atomic<int64_t> reads_left_{-1};
  uint64_t cut_size_ = 0;
  mutable std::atomic<uint64_t> reads_{0};
  std::atomic<bool> changed_{false};
};

}  // namespace recordfile
