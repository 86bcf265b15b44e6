/*
 * Tells the file formats apart by looking only at the start of the file. The binary signature is
 * tried first, then the first line is tested as a listing line; whatever fails both, or cannot be
 * read, is raw.
 */
#include "recordfile/file_kind.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "recordfile/record_file_format.h"

namespace recordfile {

namespace {

// "#", eight or more digits, a space and a listing tag.
bool is_listing_line(const uint8_t* line, size_t length) {
  if (length < 1 || line[0] != '#') return false;
  size_t p = 1;
  while (p < length && line[p] >= '0' && line[p] <= '9') ++p;
  // p - 1 is the number of digits, since p also counts the "#". "#1234567 DATA " has seven and is
  // refused.
  if (p - 1 < 8 || p >= length || line[p] != ' ') return false;
  ++p;
  auto tag = [&](const char* text) {
    const size_t n = strlen(text);
    // p is at most length here, so the subtraction cannot wrap; comparing the sizes first keeps
    // memcmp inside the line.
    return length - p >= n && memcmp(line + p, text, n) == 0;
  };
  return tag(kAsciiDataTag) || tag(kAsciiCtrlTag) || tag(kAsciiOtherTag);
}

// The longest listing line: "#", ten digits, " DATA ", 65535 bytes, LF.
constexpr size_t kLongestListingLine = 70000;

}  // namespace

FileKind detect_file_kind(const ByteSource& source) {
  const uint64_t size = source.size();
  if (size >= kSignatureSize) {
    uint8_t head[kSignatureSize];
    if (source.read(0, kSignatureSize, head) == ReadStatus::ok && memcmp(head, kSignature, kSignatureSize) == 0) {
      return FileKind::binary;
    }
  }
  const size_t take = size_t(std::min<uint64_t>(size, kLongestListingLine));
  std::vector<uint8_t> first(take);
  if (take == 0 || source.read(0, take, first.data()) != ReadStatus::ok) return FileKind::raw;
  const auto lf = std::find(first.begin(), first.end(), uint8_t('\n'));
  // A missing LF is accepted only when the whole file was read: a listing may consist of one
  // unfinished line.
  if (lf == first.end() && take < size) return FileKind::raw;  // no line end where one must be
  return is_listing_line(first.data(), size_t(lf - first.begin())) ? FileKind::ascii : FileKind::raw;
}

std::string_view file_kind_name(FileKind kind) {
  switch (kind) {
    case FileKind::binary: return "binary";
    case FileKind::ascii: return "ascii";
    case FileKind::raw: break;
  }
  return "raw";
}

}  // namespace recordfile
