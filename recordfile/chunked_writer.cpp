#include "recordfile/chunked_writer.h"

namespace recordfile {

WriteSink file_sink(FILE* to) {
  return [to](std::string_view piece) { return fwrite(piece.data(), 1, piece.size(), to) == piece.size(); };
}

ChunkedWriter::ChunkedWriter(WriteSink sink, TextEncoding encoding, size_t piece)
    : sink_(std::move(sink)), encoder_(encoding), piece_size_(piece), writer_([this] { write_pieces(); }) {}

ChunkedWriter::~ChunkedWriter() { finish(); }

void ChunkedWriter::put(const std::string& piece) {
  if (failed()) return;  // one failed write ends the output
  std::string_view out = piece;
  if (encoder_.encoding() != TextEncoding::raw) {
    encoded_.clear();
    encoder_.add(piece, &encoded_);
    out = encoded_;
  }
  if (!out.empty() && !sink_(out)) failed_.store(true, std::memory_order_relaxed);
  written_.fetch_add(out.size(), std::memory_order_relaxed);
}

void ChunkedWriter::hand_over() {
  if (text_.empty()) return;
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return !pending_; });
  std::swap(text_, piece_);
  pending_ = true;
  changed_.notify_all();
  text_.clear();
}

void ChunkedWriter::write_pieces() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return pending_ || done_; });
    if (!pending_) return;
    lock.unlock();
    put(piece_);
    lock.lock();
    pending_ = false;
    changed_.notify_all();
  }
}

bool ChunkedWriter::finish() {
  if (finished_) return !failed();
  finished_ = true;
  hand_over();
  {
    std::unique_lock<std::mutex> lock(mutex_);
    done_ = true;
    changed_.notify_all();
  }
  if (writer_.joinable()) writer_.join();
  // What the text rule held back at the very end.
  std::string tail;
  encoder_.finish(&tail);
  if (!tail.empty() && !failed() && !sink_(tail)) failed_.store(true, std::memory_order_relaxed);
  return !failed();
}

}  // namespace recordfile
