// Where the readers report damage they meet in a file: a record whose CRC
// does not match, a length that runs past the end, a cut tail, a file cut
// while it was read. The readers go on after a report wherever the file
// lets them; a reporter only collects or shows the messages.
#pragma once

#include <cstdint>
#include <string_view>

namespace recordfile {

class CorruptionReporter {
 public:
  virtual ~CorruptionReporter() = default;
  // `bytes` bytes at file offset `offset` are affected; `record` is the
  // record's number, or kNoRecord. `reason` is a short English text.
  virtual void corruption(uint64_t record, uint64_t offset, uint64_t bytes, std::string_view reason) = 0;
};

constexpr uint64_t kNoRecord = ~uint64_t(0);

}  // namespace recordfile
