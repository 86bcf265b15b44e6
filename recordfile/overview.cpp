/*
 * Gathers the facts about a record file in one pass over its index and turns them into text.
 * build_overview takes what it can from the index's types, flags and offsets, and calls read()
 * only for control, option and comment records. When the pass is done, look_beside fills in the
 * option and comment text that the file itself did not give. overview_text works from the filled
 * Overview alone and needs neither the index nor the file.
 */
#include "recordfile/overview.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "cardformat/record_format.h"
#include "recordfile/mapped_file.h"
#include "recordfile/record_file_format.h"

namespace recordfile {

namespace {

// The record file's name with its extension (the last dot in the last
// path component and what follows) replaced by `extension`, or with
// `extension` appended when it has none: the names the desktop front end
// gives the option and comment files beside a record file.
std::string beside(const std::string& path, const char* extension) {
  // A dot counts only when it comes after the last slash: "/a/rec.bin" becomes "/a/rec.opt", but
  // "/a.b/rec" has no extension and becomes "/a.b/rec.opt".
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  const size_t base_end = (dot != std::string::npos && (slash == std::string::npos || dot > slash)) ? dot : path.size();
  return path.substr(0, base_end) + extension;
}

// Compares device and inode, so a link or another spelling of the path is recognised as the same
// file. A name that stat() cannot resolve counts as different, which leaves a missing file for
// read_small_file to turn down.
bool same_file(const std::string& a, const std::string& b) {
  struct stat sa = {}, sb = {};
  if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The whole of a small regular file, at most `limit` bytes; false when it
// is missing, larger or unreadable.
bool read_small_file(const std::string& path, size_t limit, std::string* out) {
  MappedFile::Opened opened = MappedFile::open(path);
  // The size is checked before the buffer is grown, so a huge file of that name costs no memory.
  if (!opened.file || opened.file->size() > limit) return false;
  out->resize(size_t(opened.file->size()));
  // When the read fails, *out has been resized already; callers pass a local string and drop it on
  // false.
  return opened.file->read(0, out->size(), reinterpret_cast<uint8_t*>(out->data())) == ReadStatus::ok;
}

constexpr char kOptionFileHead[] = "# option file created by HARVEST";

void look_beside(const std::string& path, Overview* out) {
  if (path.empty()) return;
  if (!out->has_options) {
    const std::string name = beside(path, ".opt");
    std::string text;
    // A text shorter than the head compares as unequal, so an empty or short file is refused like
    // one of another origin.
    if (!same_file(name, path) && read_small_file(name, kMaxDataLength, &text) &&
        text.compare(0, strlen(kOptionFileHead), kOptionFileHead) == 0) {
      out->has_options = true;
      out->options = std::move(text);
      out->options_path = name;
    }
  }
  if (!out->has_comment) {
    const std::string name = beside(path, ".txt");
    std::string text;
    // For a record file that is itself called "x.txt", beside() gives "x.txt" again; without
    // same_file its own bytes would be shown as its comment.
    if (!same_file(name, path) && read_small_file(name, kMaxDataLength, &text)) {
      out->has_comment = true;
      out->comment = std::move(text);
      out->comment_path = name;
    }
  }
}

}  // namespace

bool build_overview(const RecordIndex& index, const std::string& path, Overview* out,
                    const std::function<bool(uint64_t done, uint64_t total)>& progress) {
  *out = Overview();
  const ByteSource& source = index.source();
  out->kind = index.kind();
  out->file_size = source.size();
  const uint64_t n = index.count();
  out->records = n;
  out->tail_bytes = index.tail_bytes();
  out->cut = index.cut();
  const bool binary = index.kind() == FileKind::binary;
  Record record;
  ReleaseBehind release(source);
  for (uint64_t i = 0; i < n; ++i) {
    // True for records 0, 65536, 131072 and so on, so the callback and the release of pages cost
    // next to nothing per record. Cancelling leaves *out filled only part of the way.
    if ((i & 0xFFFF) == 0) {
      if (progress && !progress(i, n)) return false;
      release.at(index.offset(i));
    }
    const uint16_t type = index.type(i);
    const uint8_t flags = index.flags(i);
    out->type_counts[type] += 1;
    if ((flags & kFlagCrcMismatch) != 0) out->crc_mismatches += 1;
    if ((flags & kFlagPastEnd) != 0) out->past_end += 1;
    if ((flags & kFlagUnknownType) != 0) out->unknown_types += 1;
    if ((flags & kFlagMalformed) != 0) out->malformed += 1;
    // One record may carry several of these flags. It is listed and counted once here, so the
    // separate counts above may add up to more than bad_total.
    if ((flags & (kFlagCrcMismatch | kFlagPastEnd | kFlagCut)) != 0) {
      if (out->bad_records.size() < kMaxListed) {
        // The region reaches to the next record, or for the last record to where the tail bytes
        // begin. With offsets 76 and 88 it is 12 bytes long.
        const uint64_t end = i + 1 < n ? index.offset(i + 1) : source.size() - index.tail_bytes();
        out->bad_records.push_back({i, index.offset(i), flags, end - index.offset(i)});
      }
      out->bad_total += 1;
    }
    if ((flags & kFlagCounterGap) != 0) {
      RecordInfo info, before;
      // The previous counter comes from the record before, hence i > 0 and the second info() call.
      // A gap that cannot be described is left out of the list but still counted in the total.
      if (out->counter_gaps.size() < kMaxListed && i > 0 && index.info(i, &info) && index.info(i - 1, &before))
        out->counter_gaps.push_back({i, info.offset, info.counter, before.counter});
      out->counter_gap_total += 1;
    }
    if (type == kRecordData) {
      // For a binary record without a CRC mismatch the distance to the next one is header plus
      // data, so the length comes from the index alone. After a mismatch the distance may span a
      // longer damaged region, and the last record has no next offset; both ask info() instead.
      if (binary && i + 1 < n && (flags & kFlagCrcMismatch) == 0) {
        out->data_bytes += index.offset(i + 1) - index.offset(i) - kHeaderSize;
      } else if (index.kind() == FileKind::raw && i + 1 < n) {
        // Here no header is taken off: the whole distance between two raw pieces counts as data.
        out->data_bytes += index.offset(i + 1) - index.offset(i);
      } else {
        RecordInfo info;
        if (index.info(i, &info)) out->data_bytes += info.available;
      }
      continue;
    }
    // Only the first option record and the first comment record that can be read are taken; once
    // the flag is set, later ones are passed over without reading them.
    const bool wanted = type == kRecordCtrl || (binary && type == kFileRecordOptions && !out->has_options) ||
                        (binary && type == kFileRecordComment && !out->has_comment);
    if (!wanted) continue;
    // The pass goes on after a failed read, since the remaining counts come from the index.
    if (!index.read(i, &record)) {
      out->cut = true;
      continue;
    }
    const std::vector<uint8_t>& data = record.data;
    if (type == kRecordCtrl) {
      // The first byte is the control code and the second its argument: the version for a start,
      // the number for an error. A byte that is not there is taken as 0.
      const uint8_t code = data.empty() ? 0 : data[0];
      const uint8_t arg = data.size() > 1 ? data[1] : 0;
      if (code == kCtrlStart) {
        if (out->sessions.size() < kMaxListed) out->sessions.push_back({i, record.info.offset, arg});
        out->session_total += 1;
      }
      if (code == kCtrlError) {
        if (out->errors.size() < kMaxListed) out->errors.push_back({i, record.info.offset, arg});
        out->error_total += 1;
      }
    } else if (type == kFileRecordOptions) {
      out->has_options = true;
      out->options.assign(data.begin(), data.end());
    } else {
      out->has_comment = true;
      out->comment.assign(data.begin(), data.end());
    }
  }
  if (binary) {
    // Any flag at all on the first or last record makes it count as missing. For the end, bytes
    // after the last record do so too.
    out->has_start = n > 0 && index.type(0) == kFileRecordStart && index.flags(0) == 0;
    out->has_end = n > 0 && index.type(n - 1) == kFileRecordEnd && index.flags(n - 1) == 0 && out->tail_bytes == 0;
    // An empty comment record is the card's way of saying it has none.
    if (out->has_comment && out->comment.empty()) out->has_comment = false;
  }
  // Comes after the pass so that text from the record file itself goes first. An empty comment
  // record has just been turned into none, so a ".txt" file is still looked for.
  look_beside(path, out);
  // Asked after the pass, so that a change made while it ran can be noticed as well.
  out->changed = source.changed();
  // The answer is ignored, as nothing is left to cancel.
  if (progress) progress(n, n);
  return true;
}

namespace {

void add(std::string* out, const char* format, auto... values) {
  char line[256];
  snprintf(line, sizeof line, format, values...);
  *out += line;
}

// uint64_t is unsigned long on some platforms and unsigned long long on others; the cast makes
// %llu fit on both.
unsigned long long ull(uint64_t v) { return static_cast<unsigned long long>(v); }

// A text block indented by four blanks, control bytes but tabs shown as ".".
void add_block(std::string* out, const std::string& text) {
  // Each line starts out as the four blanks, so a size above 4 means that it holds text. Empty
  // lines come out without the blanks, and a last line without a newline is still ended.
  std::string line = "    ";
  for (size_t i = 0; i < text.size(); ++i) {
    const uint8_t b = uint8_t(text[i]);
    if (b == '\n') {
      *out += (line.size() > 4 ? line : std::string()) + "\n";
      line = "    ";
    } else {
      // Bytes from 0x80 up pass unchanged, so UTF-8 text stays whole; a carriage return shows as
      // ".".
      line += (b == '\t' || (b >= 0x20 && b != 0x7F)) ? char(b) : '.';
    }
  }
  if (line.size() > 4) *out += line + "\n";
}

}  // namespace

// The order decides when several flags are set: a cut goes before a length past the end, and a CRC
// mismatch is what remains. Flags of 0 would also give "CRC mismatch", so call it only for a
// record known to be bad.
std::string bad_record_reason(uint8_t flags) {
  if ((flags & kFlagCut) != 0) return "unreadable: the file was cut";
  if ((flags & kFlagPastEnd) != 0) return "length runs past the end of the file";
  return "CRC mismatch";
}

std::string overview_text(const Overview& o) {
  std::string out;
  add(&out, "format: %s\n", std::string(file_kind_name(o.kind)).c_str());
  add(&out, "file size: %llu bytes\n", ull(o.file_size));
  add(&out, "%s: %llu\n", o.kind == FileKind::raw ? "pieces" : "records", ull(o.records));
  for (const auto& [type, count] : o.type_counts) {
    add(&out, "  %s: %llu\n", record_type_name(type).c_str(), ull(count));
  }
  add(&out, "data bytes: %llu\n", ull(o.data_bytes));
  add(&out, "sessions: %llu\n", ull(o.session_total));
  for (const Session& s : o.sessions) {
    add(&out, "  record %llu (offset %llu): start V%d.%d\n", ull(s.record), ull(s.offset), s.major(), s.minor());
  }
  add(&out, "control errors: %llu\n", ull(o.error_total));
  for (const CtrlError& e : o.errors) {
    add(&out, "  record %llu (offset %llu): error %u\n", ull(e.record), ull(e.offset), unsigned(e.number));
  }
  if (o.kind == FileKind::binary) {
    add(&out, "damaged regions: %llu\n", ull(o.bad_total));
    for (const BadRecord& b : o.bad_records) {
      add(&out, "  record %llu (offset %llu): %llu bytes, %s\n", ull(b.record), ull(b.offset), ull(b.bytes),
          bad_record_reason(b.flags).c_str());
    }
    add(&out, "counter gaps: %llu\n", ull(o.counter_gap_total));
    for (const CounterGap& g : o.counter_gaps) {
      add(&out, "  record %llu (offset %llu): counter %u after %u\n", ull(g.record), ull(g.offset), g.counter,
          g.previous);
    }
  }
  if (o.error_total > o.errors.size() || o.session_total > o.sessions.size() || o.bad_total > o.bad_records.size() ||
      o.counter_gap_total > o.counter_gaps.size()) {
    add(&out, "(only the first %zu of each are listed)\n", kMaxListed);
  }
  if (o.kind == FileKind::binary) {
    add(&out, "CRC mismatches: %llu\n", ull(o.crc_mismatches));
    add(&out, "lengths past the end: %llu\n", ull(o.past_end));
  }
  if (o.unknown_types > 0) add(&out, "records of unknown type: %llu\n", ull(o.unknown_types));
  if (o.malformed > 0) add(&out, "lines that are no listing lines: %llu\n", ull(o.malformed));
  if (o.tail_bytes > 0) add(&out, "bytes at the end that form no record: %llu\n", ull(o.tail_bytes));
  if (o.kind == FileKind::binary) {
    // build_overview sets has_start and has_end for binary files only; without the check on the
    // kind, both lines would show for every other file.
    if (!o.has_start) out += "the start-of-file record is missing or damaged\n";
    if (!o.has_end) out += "the end-of-file record is missing: the file ends early\n";
  }
  if (o.cut) out += "the file was cut while it was read\n";
  if (o.changed) out += "the file changed since it was opened\n";
  if (o.has_options) {
    // An empty path means that the text came from the record file, and the heading is then plain
    // "options:".
    add(&out, "options%s%s:\n", o.options_path.empty() ? "" : " from ", o.options_path.c_str());
    add_block(&out, o.options);
  } else {
    out += "options: none\n";
  }
  if (o.has_comment) {
    add(&out, "comment%s%s:\n", o.comment_path.empty() ? "" : " from ", o.comment_path.c_str());
    add_block(&out, o.comment);
  } else {
    out += "comment: none\n";
  }
  return out;
}

}  // namespace recordfile
