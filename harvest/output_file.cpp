#include "harvest/output_file.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "runtime/options.h"
#include "runtime/shown_name.h"
#include "runtime/system_reason.h"
#include "runtime/user_port.h"

OutputStream* create_output_file(const char* path) {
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
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  const int error = fd < 0 ? errno : ENOMEM;  // the stream's buffers are all it can lack
  OutputStream* file = fd < 0 ? nullptr : output_stream_open(fd);
  if (file == nullptr) {
    error_message("creating output file %s", shown_name(path).text);
    report_system_reason(path, error);
    return nullptr;
  }
  return file;
}

bool close_output_file(OutputStream* file, int* error) { return output_close(file, error); }
