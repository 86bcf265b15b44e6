/*
 * Remembers where every 256th line begins, so that a line can be reached without reading the
 * stream from its start. One thread calls step() or build(), which read on with a single reader,
 * store places and then publish the line count. Lookups open a reader of their own, jump to a
 * stored place and read forward from there. The release and acquire pairs on the counters let them
 * run while the index is still growing.
 */
#include "recordfile/line_index.h"

#include <algorithm>

namespace recordfile {

namespace {

constexpr uint64_t kEvery = 256;  // lines between two kept places
constexpr size_t kBlockBits = 12;
// 4096 places of 256 lines each: one block covers 1,048,576 lines.
constexpr size_t kBlockSize = size_t(1) << kBlockBits;

struct Block {
  StreamPosition place[kBlockSize];
};

bool before_or_at(const StreamPosition& p, uint64_t record, uint32_t offset) {
  return p.record < record || (p.record == record && p.offset <= offset);
}

}  // namespace

struct LineIndex::Impl {
  // Place k is where line k * kEvery begins. Blocks never move, as in the
  // record index, so readers may use the published places meanwhile.
  std::vector<std::unique_ptr<Block>> blocks;
  std::atomic<uint64_t> places{0};
  StreamReader reader;
  explicit Impl(const RecordIndex& index) : reader(index) {}

  const StreamPosition& place(uint64_t k) const { return blocks[size_t(k >> kBlockBits)]->place[k & (kBlockSize - 1)]; }
  // For the building thread only. The place is written before the new count is released, so a
  // reader that sees the count also sees the block and the place.
  void keep(const StreamPosition& p) {
    const uint64_t k = places.load(std::memory_order_relaxed);
    const size_t b = size_t(k >> kBlockBits);
    if (b >= blocks.size()) return;  // cannot happen: there are never more lines than bytes
    if (!blocks[b]) blocks[b] = std::make_unique<Block>();
    blocks[b]->place[k & (kBlockSize - 1)] = p;
    places.store(k + 1, std::memory_order_release);
  }
};

LineIndex::LineIndex(const RecordIndex& index) : index_(index), impl_(std::make_unique<Impl>(index)) {
  // At most one line per stream byte, plus one per session start.
  const uint64_t most = index.source().size() + index.count() + 1;
  // Sized once for the largest possible number of lines, because growing the vector later would
  // move the pointers under the readers. The 2 makes up for both divisions rounding down. Blocks
  // themselves are allocated when first needed.
  impl_->blocks.resize(size_t(most / kEvery / kBlockSize + 2));
}

LineIndex::~LineIndex() = default;

bool LineIndex::step(uint64_t lines) {
  if (complete()) return false;
  StreamLine line;
  for (uint64_t k = 0; k < lines; ++k) {
    // Taken before next(), which moves the reader past the line.
    const StreamPosition p = impl_->reader.position();
    if (!impl_->reader.next(&line)) {
      // cut_ is not atomic; it is set before complete_ is released, so other threads may read it
      // once complete() is true.
      cut_ = impl_->reader.cut();
      complete_.store(true, std::memory_order_release);
      return false;
    }
    // Must come before count_ is raised: lines() takes a line below count() as proof that its
    // place is stored.
    if (p.line % kEvery == 0) impl_->keep(p);
    count_.store(p.line + 1, std::memory_order_release);
  }
  return true;
}

bool LineIndex::build(const std::function<bool(const LineIndexProgress&)>& progress) {
  while (step()) {
    if (progress) {
      LineIndexProgress p;
      p.records_done = impl_->reader.position().record;
      p.records_total = index_.count();
      p.lines = count();
      if (!progress(p)) return complete();
    }
  }
  if (progress) progress({index_.count(), index_.count(), count()});
  return complete();
}

bool LineIndex::lines(uint64_t first, size_t n, std::vector<StreamLine>* out) const {
  const uint64_t total = count();
  if (first >= total) return false;
  StreamReader reader(index_);
  reader.seek(impl_->place(first / kEvery));
  StreamLine line;
  while (reader.position().line < first) {
    if (!reader.next(&line)) return false;
  }
  for (size_t k = 0; k < n && reader.position().line < total; ++k) {
    // Running out of lines here still succeeds with fewer of them, unless the file was cut.
    if (!reader.next(&line)) return !reader.cut();
    out->push_back(std::move(line));
  }
  return true;
}

bool LineIndex::line(uint64_t n, StreamLine* out) const {
  std::vector<StreamLine> one;
  if (!lines(n, 1, &one) || one.empty()) return false;
  *out = std::move(one.front());
  return true;
}

// Finds the last line that begins at or before the given byte: a binary search over the places,
// then a walk through the lines behind the best one.
uint64_t LineIndex::line_at(uint64_t record, uint32_t offset) const {
  const uint64_t places = impl_->places.load(std::memory_order_acquire);
  const uint64_t total = count();
  if (places == 0 || total == 0) return total;
  // The last kept place at or before the byte.
  uint64_t low = 0, high = places;
  // high stays beyond the answer and low moves only to places that qualify. Place 0 is never
  // tested in the loop, hence the check after it.
  while (high - low > 1) {
    const uint64_t mid = (low + high) / 2;
    if (before_or_at(impl_->place(mid), record, offset)) {
      low = mid;
    } else {
      high = mid;
    }
  }
  if (!before_or_at(impl_->place(low), record, offset)) return 0;
  StreamReader reader(index_);
  reader.seek(impl_->place(low));
  uint64_t found = impl_->place(low).line;
  StreamLine line;
  while (reader.position().line < total) {
    if (!reader.next(&line)) break;
    const uint64_t start_record = reader.line_record();
    const uint32_t start_offset = reader.line_offset();
    if (start_record > record || (start_record == record && start_offset > offset)) break;
    found = line.number;
  }
  return found;
}

}  // namespace recordfile
