/*
 * Serves reads from memory and carries out a cut planned by cut_after().
 */
#include "recordfile/byte_source_fake.h"

#include <cstring>

namespace recordfile {

ReadStatus MemoryBytes::read(uint64_t offset, size_t length, uint8_t* out) const {
  reads_ += 1;
  // Tested before counting down: after cut_after(2, n) the third read is the first cut.
  if (reads_left_.load() == 0) now_ = cut_size_;
  if (reads_left_.load() > 0) reads_left_ -= 1;
  if (offset > bytes_.size() || length > bytes_.size() - offset) return ReadStatus::cut;
  if (offset + length > now_.load()) return ReadStatus::cut;
  if (length == 0) return ReadStatus::ok;
  memcpy(out, bytes_.data() + offset, length);
  return ReadStatus::ok;
}

}  // namespace recordfile
