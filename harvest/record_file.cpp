#include "harvest/record_file.h"

#include "cardformat/record_format.h"
#include "harvest/card_comment.h"
#include "harvest/card_header.h"
#include "harvest/focus_search.h"
#include "harvest/output_file.h"
#include "harvest/record_buffer.h"
#include "harvest/record_scan.h"
#include "harvest/record_writers.h"
#include "runtime/break_signals.h"
#include "runtime/log.h"
#include "runtime/operation.h"
#include "runtime/options.h"
#include "runtime/shown_name.h"
#include "runtime/system_reason.h"
#include "runtime/user_port.h"

namespace {

// The record file of this reading was created and not finished.
bool g_unfinished = false;
const StateReset g_unfinished_reset([] { g_unfinished = false; });

// Reports the step that failed, unless the user stopped the reading: it
// then ends on "user break".
bool fail_closing(OutputStream* file, const char* message) {
  // A reading ended by a signal says so in the log before its last error:
  // the file under its final name holds only a part of the recording.
  const char* path = tool_options().recordoutput;
  if (break_signal() != 0) log_line("record file %s is incomplete", shown_name(path).text);
  if (!stopped_by_user() && message != nullptr) {
    error_message("%s", message);
    report_system_reason(path, output_error(file));
  }
  close_output_file(file);
  return false;
}

// Writes an empty record of a record-file-only type.
size_t write_marker_record(OutputStream* file, uint16_t type) {
  RecordBuffer& record = record_buffer();
  record.type = type;
  record.length = 0;
  return write_binary_record(file);
}

}  // namespace

RecordWriter record_writer_for(uint16_t format) {
  switch (format) {
    case kFormatAscii: return write_ascii_record;
    case kFormatRaw: return write_raw_record;
    default: return write_binary_record;
  }
}

bool write_record_file() {
  const ToolOptions& options = tool_options();
  const char* path = options.recordoutput;
  if (path[0] == '\0') return true;
  const RecordWriter writer = record_writer_for(options.format);
  const bool binary = writer == write_binary_record;

  OutputStream* file = create_output_file(path);
  if (file == nullptr) return false;
  g_unfinished = true;
  if (!focus_search()) return fail_closing(file, nullptr);

  RecordBuffer& record = record_buffer();
  record.counter = 0;
  uint32_t total = 0;  // bytes written, for the progress text: a 32-bit count

  if (binary) {
    size_t n = write_marker_record(file, kFileRecordStart);
    if (n == 0) return fail_closing(file, "writing start-of-file record");
    total += uint32_t(n);

    status_message("option record");
    if (!check_card_header() || (n = write_binary_record(file)) == 0) {
      return fail_closing(file, "writing option record");
    }
    total += uint32_t(n);

    status_message("comment record");
    if (!read_card_comment() || (n = write_binary_record(file)) == 0) {
      return fail_closing(file, "writing comment record");
    }
    total += uint32_t(n);
    status_clear(0);
  }

  if (options.filter != kFilterInitOnly) {
    const bool data_only = options.filter == kFilterInitAndData;
    prepare_record_scan();
    // Progress in sectors, from the start sector to the newest one.
    const uint64_t sectors = scan_sector_total();
    report_progress(0, sectors, ProgressUnit::sectors);
    int result;
    // A progress text, a count and a break poll after every record: the
    // ports make them cheap and show only some, always the newest.
    while ((result = next_record()) == kRecordDelivered) {
      if (data_only && record.type != kRecordData) continue;
      size_t n = writer(file);
      // Only a raw record without data bytes gives 0 without a failure: it
      // simply adds nothing to the file.
      if (n == 0 && record.length != 0) return fail_closing(file, "writing data record");
      total += uint32_t(n);
      status_message("record #%08lu (%lu bytes)", (unsigned long)record.counter, (unsigned long)total);
      const uint32_t turned = scan_sectors_turned();
      report_progress(turned < sectors ? turned : sectors, sectors, ProgressUnit::sectors);
      if (break_requested()) return fail_closing(file, nullptr);
    }
    if (result == kRecordScanError) return fail_closing(file, nullptr);
    // The recording may end before the newest sector (a free slot): the
    // reading is done all the same.
    report_progress(sectors, sectors, ProgressUnit::sectors);
    status_clear(0);
  }

  if (binary && write_marker_record(file, kFileRecordEnd) == 0) {
    return fail_closing(file, "writing end-of-file record");
  }
  // Buffered bytes that cannot go out (a full disk) are a failed write too.
  int error = 0;
  if (!close_output_file(file, &error)) {
    error_message("%s", binary ? "writing end-of-file record" : "writing data record");
    report_system_reason(path, error);
    return false;
  }
  g_unfinished = false;
  log_line("records written to %s", path);
  return true;
}

bool record_file_unfinished() { return g_unfinished; }
