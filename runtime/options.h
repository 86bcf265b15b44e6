// The option reader: defaults, option files, arguments.
//
// ToolOptions holds every option value of the running operation. It is reset
// to the defaults by program_options() (so each operation starts afresh) and
// then only read. Numbers are read like a 32-bit strtoul with base 0, but a
// value that is not a whole number (no digit, or anything but blanks after
// the digits: baudrate=fast, timeout=10s) is refused like an unknown
// keyword. The file names (driver, logfile, comment, the three outputs and
// optionfile) hold up to the system's path limit; a longer one is refused
// with an error that names the option, never cut (a cut name is another
// file), and so is one that holds a control character (a byte below 0x20,
// or 0x7F). `parameter` keeps its first three characters.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>

// The longest file name an option holds, in characters.
constexpr size_t kOptionPathMax = PATH_MAX - 1;

struct ToolOptions {
  char driver[kOptionPathMax + 1];
  uint16_t slot;
  uint32_t cardsize;
  uint16_t prompt;
  char logfile[kOptionPathMax + 1];
  char comment[kOptionPathMax + 1];
  uint32_t baudrate;
  char parameter[4];  // first 3 characters
  uint32_t protocol;
  uint16_t timeout;
  uint16_t memoryfull;  // 0 stop_logger, 1 overwrite_old
  uint16_t rtscontrol;  // 0 recording, 2 outofmemory
  char optionoutput[kOptionPathMax + 1];
  char commentoutput[kOptionPathMax + 1];
  char recordoutput[kOptionPathMax + 1];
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

// Option set (name, value): false when the name is not accepted, a keyword
// is not in its list, a number option's value is not a whole number, or a
// file name is longer than kOptionPathMax (reported with report_too_long())
// or holds a control character (reported with the option's name); for
// optionfile the result of reading that file.
bool option_set(OptionSet set, const char* name, const char* value);

// The most characters the value of option `name` can hold: kOptionPathMax
// for the file names, SIZE_MAX for every other option (numbers and keywords
// take any text; `parameter` keeps its first three characters on purpose).
// The desktop front end checks the names it passes with it.
size_t option_value_limit(const char* name);

// True for the options whose value is a file name: the desktop front end
// refuses a control character in them before it starts an operation.
bool option_takes_file_name(const char* name);

// Reports "\"%s\" is too long (max. %lu characters)" with the option's name.
void report_too_long(const char* name, size_t max);

// Reads an option file; an empty path succeeds without reading. Only a
// regular file is read (it is opened without blocking, so a FIFO fails at
// once). A line holds up to kOptionLineMax characters besides its line end,
// enough for any option with a file name of kOptionPathMax. A longer line,
// or one with a NUL byte, ends the reading with an error that names the file
// and the line, whatever the line holds (a comment too): nothing of it is
// read as an option.
constexpr int kOptionLineMax = int(kOptionPathMax) + 32;
bool option_file_read(OptionSet set, const char* path);

// Defaults, the start-up files (<folder><base>.ini, then <base>.ini in the
// current folder), then argv[1..] up to the null entry. `own` is the
// entry's program; the host's set wins when it is OptionSet::all.
bool program_options(int argc, char** argv, OptionSet own);

// Splitting one option text: false when it has neither "=" nor "~", or
// nothing but those characters (no name). The value is the whole rest of
// the text: an option file's line comes without its line end, and a line
// feed inside an argument stays in the value (where a file name refuses
// it) instead of cutting the value short.
// name and value are cut to the given sizes (including the terminator).
bool split_option_text(const char* text, char* name, int name_size, char* value, int value_size);

// A 32-bit strtoul with base 0, whatever the width of long.
uint32_t parse_u32(const char* text);
// A number option's value: parse_u32 of `text` when it holds a digit and
// nothing but blanks after its digits; false (and *value untouched) else.
bool parse_option_number(const char* text, uint32_t* value);
// A 32-bit strtol with base 0 (for the QX_ environment variables).
int32_t parse_i32(const char* text);
