// Read access to the bytes of an open file, the seam between the readers of
// this library and the file system. The real one maps the file
// (mapped_file.h); tests use one whose bytes can be cut or changed at a
// chosen moment (byte_source_fake.h).
#pragma once

#include <cstddef>
#include <cstdint>

namespace recordfile {

enum class ReadStatus {
  ok,
  cut,  // the range lies beyond the end the file has now: it was cut while open
};

class ByteSource {
 public:
  virtual ~ByteSource() = default;

  // The file's size when it was opened. Readers never look beyond it; a
  // file that grows later is read up to this size.
  virtual uint64_t size() const = 0;

  // Copies the `length` bytes at `offset` to `out`. `offset + length` must
  // not exceed size(). ReadStatus::cut, with `out` undefined, when the file
  // no longer holds the range. Safe to call from several threads at once.
  virtual ReadStatus read(uint64_t offset, size_t length, uint8_t* out) const = 0;

  // True once the file on disk differs in size or modification time from
  // what it was when opened.
  virtual bool changed() const = 0;

  // A hint that the range will not be read again soon (after a pass over
  // the whole file), so that its pages need not stay in this process.
  virtual void release(uint64_t offset, uint64_t length) const {}
};

// Hands back what a pass over the file has left behind it, a few MiB at a
// time, so that a pass over a file of gigabytes keeps only a little of it
// in memory.
class ReleaseBehind {
 public:
  explicit ReleaseBehind(const ByteSource& source, uint64_t from = 0) : source_(&source), from_(from) {}
  // The pass has reached `offset`.
  void at(uint64_t offset) {
    if (offset > from_ && offset - from_ >= kStretch) {
      source_->release(from_, offset - from_);
      from_ = offset;
    }
  }

 private:
  static constexpr uint64_t kStretch = uint64_t(8) << 20;
  const ByteSource* source_;
  uint64_t from_;
};

}  // namespace recordfile
