#include "harvest/output_file.h"

#include <cstring>

#include "runtime/options.h"
#include "runtime/user_port.h"

namespace {
// Large enough that record files go out in few system calls.
constexpr size_t kOutputBufferSize = 256 * 1024;
}  // namespace

FILE* create_output_file(const char* path, const char* mode) {
  if (tool_options().prompt == 1) {
    if (FILE* existing = fopen(path, "r")) {
      fclose(existing);
      plain_output("WARNING: file %s exists. Overwrite (y/n)? ", path);
      int key = wait_for_key("YN", 'N');
      plain_output("%c\n", key);
      if (key != 'Y') {
        error_message("user abort");
        return nullptr;
      }
    }
  }
  // Text and binary mode are the same on this platform.
  const char* open_mode = mode[0] == 'w' ? "w" : mode;
  FILE* file = fopen(path, open_mode);
  if (file == nullptr) {
    error_message("creating output file %s", path);
    return nullptr;
  }
  setvbuf(file, nullptr, _IOFBF, kOutputBufferSize);
  return file;
}
