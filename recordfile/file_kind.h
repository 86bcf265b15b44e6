// Which of the three record file formats a file is in.
#pragma once

#include <string_view>

#include "recordfile/byte_source.h"

namespace recordfile {

enum class FileKind {
  binary,  // begins with the start-of-file record
  ascii,   // begins with an ascii listing line ("#00000000 DATA ...")
  raw,     // anything else: taken as the received bytes alone
};

// Binary when the first ten bytes are the start-of-file record; ascii when
// the first line (up to its LF, at most 70,000 bytes) reads "#", eight or
// more digits, a space and "DATA ", "CTRL " or "????"; raw otherwise, an
// empty file included. A file that cannot be read counts as raw.
FileKind detect_file_kind(const ByteSource& source);

// "binary", "ascii", "raw".
std::string_view file_kind_name(FileKind kind);

}  // namespace recordfile
