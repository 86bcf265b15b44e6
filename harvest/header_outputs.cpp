// The option and comment output steps of the reading operation.
#include "harvest/card_comment.h"
#include "harvest/card_header.h"
#include "harvest/harvest_steps.h"
#include "harvest/output_file.h"
#include "harvest/record_buffer.h"
#include "runtime/log.h"
#include "runtime/options.h"
#include "runtime/shown_name.h"
#include "runtime/system_reason.h"
#include "runtime/user_port.h"

namespace {

// Creates the file and writes the record's data as its whole content. A
// full disk shows only when the buffered bytes go out, at the close; a
// failure to write is reported with `failure` and the path, then the
// system's reason.
bool write_record_data(const char* path, const char* failure) {
  OutputStream* file = create_output_file(path);
  if (file == nullptr) return false;
  const RecordBuffer& record = record_buffer();
  output_write(file, record.data, record.length);
  int error = 0;
  if (close_output_file(file, &error)) return true;
  error_message(failure, shown_name(path).text);
  report_system_reason(path, error);
  return false;
}

}  // namespace

bool write_option_output() {
  if (!check_card_header()) return false;
  const char* path = tool_options().optionoutput;
  if (path[0] == '\0') return true;
  if (!write_record_data(path, "writing option file %s")) return false;
  log_line("master record (0x%08lX) written to %s", (unsigned long)card_header().master_number, path);
  return true;
}

bool write_comment_output() {
  if (!read_card_comment()) return false;
  const char* path = tool_options().commentoutput;
  if (path[0] == '\0') return true;
  if (!write_record_data(path, "writing comment file %s")) return false;
  log_line("comment record (%u bytes) written to %s", (unsigned)record_buffer().length, path);
  return true;
}
