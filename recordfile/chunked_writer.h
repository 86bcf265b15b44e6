// Output in large pieces, for exports of files that run to gigabytes: the
// caller appends to text() and calls maybe_flush(); a full piece goes to
// the sink on a thread of its own while the next one is filled, so that
// writing overlaps reading. Memory stays at about three pieces, whatever
// the size of the output. The text rule (text_encoding.h) is applied on the
// way out, across the pieces.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "recordfile/text_encoding.h"

namespace recordfile {

// Takes a piece of output; false when it could not be written.
using WriteSink = std::function<bool(std::string_view piece)>;

// A sink that writes to a stdio stream (flushed by ChunkedWriter::finish()
// only through the caller: fflush the stream after it).
WriteSink file_sink(FILE* to);

class ChunkedWriter {
 public:
  static constexpr size_t kPiece = size_t(4) << 20;

  explicit ChunkedWriter(WriteSink sink, TextEncoding encoding = TextEncoding::raw, size_t piece = kPiece);
  // Finishes (see finish()) if that has not been done.
  ~ChunkedWriter();
  ChunkedWriter(const ChunkedWriter&) = delete;
  ChunkedWriter& operator=(const ChunkedWriter&) = delete;

  // The piece being filled: append to it, then call maybe_flush().
  std::string& text() { return text_; }
  // Hands the piece over once it is full.
  void maybe_flush() {
    if (text_.size() >= piece_size_) hand_over();
  }
  // Writes everything out and ends the writing thread; false if any write
  // failed. Nothing may be appended afterwards.
  bool finish();
  // True once a write has failed: the caller may stop early.
  bool failed() const { return failed_.load(std::memory_order_relaxed); }

 private:
  void hand_over();
  void write_pieces();
  void put(const std::string& piece);
  void encode(const std::string& piece);  // into encoded_

  WriteSink sink_;
  TextEncoder encoder_;
  size_t piece_size_;
  std::string text_;     // being filled
  std::string piece_;    // being written
  std::string encoded_;  // piece_ after the text rule
  std::mutex mutex_;
  std::condition_variable changed_;
  bool pending_ = false;  // piece_ waits for the writer
  bool done_ = false;
  bool finished_ = false;
  std::atomic<bool> failed_{false};
  std::thread writer_;
};

}  // namespace recordfile
