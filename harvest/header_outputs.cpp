// The option and comment output steps of the reading operation.
#include <cstdio>

#include "harvest/card_comment.h"
#include "harvest/card_header.h"
#include "harvest/harvest_steps.h"
#include "harvest/output_file.h"
#include "harvest/record_buffer.h"
#include "runtime/log.h"
#include "runtime/options.h"
#include "runtime/user_port.h"

namespace {

// Writes the record's data as the whole content and closes the file. A full
// disk shows only when the buffered bytes go out, so the close counts too.
bool write_whole_file(FILE* file, const RecordBuffer& record) {
  bool ok = fwrite(record.data, 1, record.length, file) == record.length;
  ok = close_output_file(file) && ok;
  return ok;
}

}  // namespace

bool write_option_output() {
  if (!check_card_header()) return false;
  const char* path = tool_options().optionoutput;
  if (path[0] == '\0') return true;
  FILE* file = create_output_file(path, "wt");
  if (file == nullptr) return false;
  const RecordBuffer& record = record_buffer();
  if (!write_whole_file(file, record)) {
    error_message("writing option file %s", path);
    return false;
  }
  log_line("master record (0x%08lX) written to %s", (unsigned long)card_header().master_number, path);
  return true;
}

bool write_comment_output() {
  if (!read_card_comment()) return false;
  const char* path = tool_options().commentoutput;
  if (path[0] == '\0') return true;
  FILE* file = create_output_file(path, "wb");
  if (file == nullptr) return false;
  const RecordBuffer& record = record_buffer();
  if (!write_whole_file(file, record)) {
    error_message("writing comment file %s", path);
    return false;
  }
  log_line("comment record (%u bytes) written to %s", (unsigned)record.length, path);
  return true;
}
