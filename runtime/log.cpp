// The log file and the quiet flag.
#include "runtime/log.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <ctime>

#include "runtime/held_files.h"
#include "runtime/operation.h"

namespace {

FILE* g_log = nullptr;
bool g_quiet = false;

// A new operation starts without a log and with the quiet flag off. A log
// still open here was left by an operation that ended without its closer
// (which OperationScope prevents); it is dropped without a closing line.
void reset_log_state() {
  if (g_log) fclose(g_log);
  g_log = nullptr;
  g_quiet = false;
}

StateReset g_reset(reset_log_state);

}  // namespace

bool log_open(const char* name) {
  if (!name[0]) return true;
  if (g_log) log_close();
  // "NUL" is the null device, as on the system the log names come from.
  const bool null_device = strcasecmp(name, "NUL") == 0;
  const int fd = null_device ? open("/dev/null", O_WRONLY | O_CLOEXEC)
                             : open_checked(name, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  g_log = fdopen(fd, "a");
  if (!g_log) {
    close(fd);
    return false;
  }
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
  fflush(g_log);
}

void log_close() {
  if (!g_log) return;
  log_line("close logfile");
  fclose(g_log);
  g_log = nullptr;
}

bool log_is_open() { return g_log != nullptr; }

void set_quiet(bool on) { g_quiet = on; }
bool quiet() { return g_quiet; }
