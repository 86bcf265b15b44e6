// The option reader: defaults, option files, arguments.
//
// ToolOptions holds every option value of the running operation. It is reset
// to the defaults by program_options() (so each operation starts afresh) and
// then only read. Numbers behave like a 32-bit strtoul with base 0; texts are
// cut to their field size without a message.
#pragma once

#include <cstdint>

struct ToolOptions {
  char driver[256];  // up to 255 characters
  uint16_t slot;
  uint32_t cardsize;
  uint16_t prompt;
  char logfile[260];  // up to 259 characters
  char comment[260];
  uint32_t baudrate;
  char parameter[4];  // first 3 characters
  uint32_t protocol;
  uint16_t timeout;
  uint16_t memoryfull;  // 0 stop_logger, 1 overwrite_old
  uint16_t rtscontrol;  // 0 recording, 2 outofmemory
  char optionoutput[256];
  char commentoutput[256];
  char recordoutput[256];
  uint16_t format;  // 0 raw, 1 binary, 2 ascii
  uint16_t filter;  // 0 all, 1 init_and_data, 2 init_only
  uint16_t errorignore;
};

enum RecordFormat : uint16_t { kFormatRaw = 0, kFormatBinary = 1, kFormatAscii = 2 };
enum RecordFilter : uint16_t { kFilterAll = 0, kFilterInitAndData = 1, kFilterInitOnly = 2 };
enum MemoryFull : uint16_t { kStopLogger = 0, kOverwriteOld = 1 };
enum RtsControl : uint16_t { kRtsRecording = 0, kRtsOutOfMemory = 2 };

// Which program's option names are accepted.
enum class OptionSet { primer, harvest, all };

// The process-wide record.
ToolOptions& tool_options();

// Sets every field to its default.
void reset_tool_options();

// The running program. The console programs leave it to their entry; the
// desktop front end declares OptionSet::all once at start, and the entries
// then accept all names. Any other set leaves each entry to its own names.
void set_host_option_set(OptionSet set);

// Option set (name, value): false when the name is not accepted or a keyword
// is not in its list; for optionfile the result of reading that file.
bool option_set(OptionSet set, const char* name, const char* value);

// Reads an option file; an empty path succeeds without reading.
bool option_file_read(OptionSet set, const char* path);

// Defaults, the start-up files (<folder><base>.ini, then <base>.ini in the
// current folder), then argv[1..] up to the null entry. `own` is the
// entry's program; the host's set wins when it is OptionSet::all.
bool program_options(int argc, char** argv, OptionSet own);

// Splitting one option text: false when it has neither "=" nor "~", or
// nothing but those characters (no name).
// name and value are cut to the given sizes (including the terminator).
bool split_option_text(const char* text, char* name, int name_size, char* value, int value_size);

// A 32-bit strtoul with base 0, whatever the width of long.
uint32_t parse_u32(const char* text);
// A 32-bit strtol with base 0 (for the QX_ environment variables).
int32_t parse_i32(const char* text);
