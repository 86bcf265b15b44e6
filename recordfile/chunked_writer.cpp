#include "recordfile/chunked_writer.h"

#include <vector>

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
  // ASCII, by far the most common text, goes out as it is.
  if (encoder_.encoding() != TextEncoding::raw && (encoder_.holding() || !is_ascii(piece))) {
    encode(piece);
    out = encoded_;
  }
  if (!out.empty() && !sink_(out)) failed_.store(true, std::memory_order_relaxed);
}

void ChunkedWriter::encode(const std::string& piece) {
  encoded_.clear();
  // Recorded noise has a byte above 0x7F every other byte, and the rule
  // then costs several times what making the text did: a large piece is
  // cut into parts at ASCII bytes (no sequence runs across one), which
  // threads of their own encode at once.
  constexpr size_t kParts = 4;
  std::vector<size_t> cuts = {0};
  if (piece.size() >= (size_t(1) << 20)) {
    for (size_t k = 1; k < kParts; ++k) {
      size_t at = k * piece.size() / kParts;
      while (at < piece.size() && uint8_t(piece[at]) >= 0x80) ++at;
      if (at > cuts.back() && at < piece.size()) cuts.push_back(at);
    }
  }
  cuts.push_back(piece.size());
  const size_t parts = cuts.size() - 1;
  if (parts == 1) {
    encoder_.add(piece, &encoded_);
    return;
  }
  const std::string_view text = piece;
  std::vector<std::string> outs(parts);
  // The first part goes on from what the last piece held back and ends
  // before an ASCII byte, so that nothing of it is held back; the last
  // part may hold back the start of a sequence for the next piece.
  TextEncoder last(encoder_.encoding());
  auto work = [&](size_t k) {
    const std::string_view part = text.substr(cuts[k], cuts[k + 1] - cuts[k]);
    if (k == 0) {
      encoder_.add(part, &outs[0]);
      encoder_.finish(&outs[0]);
    } else if (k + 1 == parts) {
      last.add(part, &outs[k]);
    } else {
      append_text(&outs[k], part, encoder_.encoding());
    }
  };
  std::vector<std::thread> helpers;
  for (size_t k = 1; k < parts; ++k) helpers.emplace_back(work, k);
  work(0);
  for (std::thread& t : helpers) t.join();
  for (const std::string& o : outs) encoded_ += o;
  encoder_ = last;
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
