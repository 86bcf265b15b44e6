#include "harvest/output_file.h"

#include <cstdlib>
#include <cstring>

#include "runtime/options.h"
#include "runtime/user_port.h"

namespace {

// Large enough that record files go out in few system calls. (stdio takes
// a size only together with a buffer of the caller's.)
constexpr size_t kOutputBufferSize = 256 * 1024;

// The buffers of the files open now; the reading has at most one open.
struct OpenFile {
  FILE* file;
  char* buffer;
};
constexpr int kMaxOpen = 4;
OpenFile g_open[kMaxOpen];

void attach_buffer(FILE* file) {
  for (OpenFile& slot : g_open) {
    if (slot.file != nullptr) continue;
    char* buffer = static_cast<char*>(malloc(kOutputBufferSize));
    if (buffer == nullptr) return;  // stdio's own buffer then
    if (setvbuf(file, buffer, _IOFBF, kOutputBufferSize) != 0) {
      free(buffer);
      return;
    }
    slot = {file, buffer};
    return;
  }
}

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
  FILE* file = fopen(path, "w");
  if (file == nullptr) {
    error_message("creating output file %s", path);
    return nullptr;
  }
  attach_buffer(file);
  return file;
}

bool close_output_file(FILE* file) {
  bool ok = fclose(file) == 0;
  for (OpenFile& slot : g_open) {
    if (slot.file == file) {
      free(slot.buffer);
      slot = {nullptr, nullptr};
    }
  }
  return ok;
}
