// The log file and the quiet flag.
#include "runtime/log.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "runtime/held_files.h"
#include "runtime/operation.h"
#include "runtime/shown_name.h"

namespace {

FILE* g_log = nullptr;
bool g_quiet = false;
// The open log's name as given, for the one message on a failed write.
char g_log_name[PATH_MAX];
bool g_write_failed = false;  // said once per log

// A new operation starts without a log and with the quiet flag off. A log
// still open here was left by an operation that ended without its closer
// (which OperationScope prevents); it is dropped without a closing line.
void reset_log_state() {
  if (g_log) fclose(g_log);
  g_log = nullptr;
  g_quiet = false;
  g_write_failed = false;
}

bool is_null_device(const char* name) { return strcasecmp(name, "NUL") == 0; }

// Standard error, not the user port: the port's error messages are logged
// themselves, and the log is what failed.
void say_log_failed(const char* name, int error) {
  fprintf(stderr, "ERROR: logfile %s: %s\n", shown_name(name).text, strerror(error));
  fflush(stderr);
}

// After a line or the close could not be written: said once, and the log
// is kept (its later lines fail too, silently).
void note_write_failure(int error) {
  if (g_write_failed) return;
  g_write_failed = true;
  say_log_failed(g_log_name, error != 0 ? error : EIO);
}

StateReset g_reset(reset_log_state);

}  // namespace

bool log_open(const char* name) {
  if (!name[0]) return true;
  if (g_log) log_close();
  // "NUL" is the null device, as on the system the log names come from.
  const bool null_device = is_null_device(name);
  const int fd = null_device ? open("/dev/null", O_WRONLY | O_CLOEXEC)
                             : open_checked(name, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    say_log_failed(name, errno);
    return false;
  }
  g_log = fdopen(fd, "a");
  if (!g_log) {
    say_log_failed(name, errno);
    close(fd);
    return false;
  }
  snprintf(g_log_name, sizeof g_log_name, "%s", name);
  g_write_failed = false;
  log_line("open logfile");
  at_operation_end(log_close);
  return true;
}

void log_line(const char* format, ...) {
  if (g_quiet || !g_log) return;
  time_t now = time(nullptr);
  struct tm local;
  char stamp[32] = "";
  if (localtime_r(&now, &local)) strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  fprintf(g_log, "%s ", stamp);
  va_list args;
  va_start(args, format);
  vfprintf(g_log, format, args);
  va_end(args);
  fputc('\n', g_log);
  if (fflush(g_log) != 0 || ferror(g_log)) note_write_failure(errno);
}

const char* log_file_written(const char* name) { return is_null_device(name) ? "" : name; }

void log_close() {
  if (!g_log) return;
  log_line("close logfile");
  if (fclose(g_log) != 0) note_write_failure(errno);
  g_log = nullptr;
}

bool log_is_open() { return g_log != nullptr; }

void set_quiet(bool on) { g_quiet = on; }
bool quiet() { return g_quiet; }
