// The optional log file and the process-wide quiet flag.
//
// Every log line is "YYYY-MM-DD HH:MM:SS " + message + line end, flushed at
// once. While the quiet flag is on, log lines and error messages are dropped
// without trace (used while an operation expects failures).
#pragma once

// Empty name: succeeds without opening anything. "NUL" (any case) opens the
// null device. Otherwise appends to the file; a failure gives false and
// says so once on standard error ("ERROR: logfile %s: %s" with the name and
// the system's reason), as does the first line that cannot be written
// (the operation goes on without its log then). Writes "open logfile"
// after a successful open and arranges for log_close() when the operation
// ends.
bool log_open(const char* name);

// The file that log_open(name) writes: `name`, or "" for none and for the
// null device.
const char* log_file_written(const char* name);

// printf-like; one time-stamped line when a log is open and quiet is off.
void log_line(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Writes "close logfile" and closes; nothing happens without an open log.
void log_close();
bool log_is_open();

void set_quiet(bool on);
bool quiet();
