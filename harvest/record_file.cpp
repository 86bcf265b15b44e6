#include "harvest/record_file.h"

#include <time.h>

#include "cardformat/record_format.h"
#include "harvest/card_comment.h"
#include "harvest/card_header.h"
#include "harvest/focus_search.h"
#include "harvest/output_file.h"
#include "harvest/record_buffer.h"
#include "harvest/record_scan.h"
#include "harvest/record_writers.h"
#include "runtime/log.h"
#include "runtime/options.h"
#include "runtime/user_port.h"

namespace {

// The progress text and the key poll after a record cost a formatted text
// and a system call each; at millions of records they would take longer
// than the reading itself, while a console shows no more than about twenty
// texts a second. They therefore go out for the first record and then at
// most every kPaceMs, and the newest text always before the status is
// cleared, so what the user sees is the same.
constexpr uint64_t kPaceMs = 10;

uint64_t coarse_ms() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
}

struct Pacer {
  bool started = false;
  uint64_t last = 0;
  bool due() {
    uint64_t now = coarse_ms();
    if (started && now - last < kPaceMs) return false;
    started = true;
    last = now;
    return true;
  }
};

bool fail_closing(FILE* file, const char* message) {
  if (message != nullptr) error_message("%s", message);
  close_output_file(file);
  return false;
}

// Writes an empty record of a record-file-only type.
size_t write_marker_record(FILE* file, uint16_t type) {
  RecordBuffer& record = record_buffer();
  record.type = type;
  record.length = 0;
  return write_binary_record(file);
}

}  // namespace

RecordWriter record_writer_for(uint16_t format) {
  switch (format) {
    case kFormatAscii:
      return write_ascii_record;
    case kFormatRaw:
      return write_raw_record;
    default:
      return write_binary_record;
  }
}

bool write_record_file() {
  const ToolOptions& options = tool_options();
  const char* path = options.recordoutput;
  if (path[0] == '\0') return true;
  const bool binary = options.format != kFormatAscii && options.format != kFormatRaw;

  FILE* file = create_output_file(path, options.format == kFormatAscii ? "wt" : "wb");
  if (file == nullptr) return false;
  if (!focus_search()) return fail_closing(file, nullptr);

  RecordBuffer& record = record_buffer();
  record.counter = 0;
  uint32_t total = 0;  // 32 bits, as the progress text has always counted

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
    const RecordWriter writer = record_writer_for(options.format);
    const bool data_only = options.filter == kFilterInitAndData;
    Pacer pacer;
    bool status_behind = false;  // the newest progress text has not gone out
    prepare_record_scan();
    int result;
    while ((result = next_record()) == kRecordDelivered) {
      if (data_only && record.type != kRecordData) continue;
      size_t n = writer(file);
      // Only a raw record without data bytes gives 0 without a failure: it
      // simply adds nothing to the file.
      if (n == 0 && record.length != 0) return fail_closing(file, "writing data record");
      total += uint32_t(n);
      status_behind = !pacer.due();
      if (status_behind) continue;
      status_message("record #%08lu (%lu bytes)", (unsigned long)record.counter, (unsigned long)total);
      int key = 0;
      if (key_poll(&key) && key == kKeyEsc) return fail_closing(file, "user break");
    }
    if (result == kRecordScanError) return fail_closing(file, nullptr);
    if (status_behind) {
      status_message("record #%08lu (%lu bytes)", (unsigned long)record.counter, (unsigned long)total);
    }
    status_clear(0);
  }

  if (binary && write_marker_record(file, kFileRecordEnd) == 0) {
    return fail_closing(file, "writing end-of-file record");
  }
  // Buffered bytes that cannot go out (a full disk) are a failed write too.
  if (!close_output_file(file)) {
    error_message("%s", binary ? "writing end-of-file record" : "writing data record");
    return false;
  }
  log_line("records written to %s", path);
  return true;
}
