// The serial port layer: keeps the one open port of the process and hands
// every operation to the installed device (termios, or a test fake).
#include "cardaccess/serial_port.h"

#include <grp.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/clock.h"
#include "runtime/log.h"
#include "runtime/user_port.h"

namespace {

const SerialDevice* g_device = nullptr;  // nullptr: the termios device
bool g_open = false;
bool g_failed = false;  // a write on the open port has failed
bool g_close_at_exit = false;
unsigned g_port_number = 0;  // of the open port, for the write failure's message
uint32_t g_baud = 0;         // of the open port
char g_path[512] = "";
char g_error[800] = "";
bool g_refused = false;  // the last open failed for want of permission
// What the last read of the device brought and the layer has not handed
// out yet: one read takes everything that has arrived.
uint8_t g_received[1024];
size_t g_received_next = 0;
size_t g_received_end = 0;

void forget_received() { g_received_next = g_received_end = 0; }

const SerialDevice& device() { return g_device ? *g_device : termios_serial_device(); }

void close_at_exit() { port_close(); }

// Keeps the reason of an open that failed for port_error(): "<path>: <reason>",
// or the reason alone for a port without a device.
bool open_failed(const char* path, const char* reason, bool refused = false) {
  g_refused = refused;
  std::snprintf(g_error, sizeof g_error, "%s%s%s", path, *path ? ": " : "", reason);
  return false;
}

// The reason of an open that failed: the system's, and for a device the
// user may not open the fix, when the device's group may open it.
const char* open_failure_reason(const char* path, int error, char* text, size_t size) {
  const char* reason = error != 0 ? std::strerror(error) : "cannot be opened";
  struct stat st;
  const group* owner = nullptr;
  if ((error == EACCES || error == EPERM) && stat(path, &st) == 0 && (st.st_mode & S_IRGRP) && (st.st_mode & S_IWGRP) &&
      (owner = getgrgid(st.st_gid)) != nullptr) {
    std::snprintf(text, size, "%s; add yourself to the group %s, then log in again", reason, owner->gr_name);
    return text;
  }
  return reason;
}

}  // namespace

void port_device_path(unsigned port_number, char* path, size_t size) {
  if (size == 0) return;
  char name[32];
  std::snprintf(name, sizeof name, "QX_COM%u_DEVICE", port_number);
  const char* configured = std::getenv(name);
  if (configured && *configured) {
    std::snprintf(path, size, "%s", configured);
  } else {
    std::snprintf(path, size, "/dev/ttyS%u", port_number - 1);
  }
}

bool port_open(unsigned port_number, uint32_t baud, const char* format, PortLines lines) {
  // COM1 to COM9 only: the port name has room for a single digit.
  if (port_number < 1 || port_number > 9) return open_failed("", "no such port (COM1 to COM9)");
  char path[sizeof g_path];
  port_device_path(port_number, path, sizeof path);
  return port_open_device(port_number, path, baud, format, lines);
}

bool port_open_device(unsigned port_number, const char* device_path, uint32_t baud, const char* format,
                      PortLines lines) {
  // The current port stays current until it is closed.
  if (g_open) return open_failed(g_path, "another port is open");
  char path[sizeof g_path];
  std::snprintf(path, sizeof path, "%s", device_path);
  // Speed 0 is no speed: termios takes it as the order to hang up.
  if (baud == 0) return open_failed(path, "baud rate 0 cannot be set (it hangs up the line)");
  errno = 0;
  if (!device().open(path, baud, format ? format : "", lines)) {
    const int error = errno;
    char text[200];
    return open_failed(path, open_failure_reason(path, error, text, sizeof text), error == EACCES || error == EPERM);
  }
  g_open = true;
  g_failed = false;
  forget_received();
  g_baud = baud;
  g_port_number = port_number;
  std::snprintf(g_path, sizeof g_path, "%s", path);
  g_error[0] = '\0';
  g_refused = false;
  if (!g_close_at_exit) {
    g_close_at_exit = true;
    std::atexit(close_at_exit);
  }
  return true;
}

bool port_is_open() { return g_open; }

uint32_t port_baud() { return g_open ? g_baud : 0; }

const char* port_error() { return g_error; }

bool port_refused() { return g_refused; }

bool port_write(const void* bytes, size_t count) {
  if (!g_open || g_failed) return false;
  errno = 0;
  if (device().write(bytes, count)) return true;
  g_failed = true;
  const char* reason = errno != 0 ? std::strerror(errno) : "write failed";
  const bool was_quiet = quiet();
  set_quiet(false);
  error_message("error writing COM%u: %s: %s", g_port_number, g_path, reason);
  set_quiet(was_quiet);
  return false;
}

bool port_failed() { return g_open && g_failed; }

bool port_read_byte(uint8_t* byte) { return port_read(byte, 1) == 1; }

size_t port_read(uint8_t* bytes, size_t max) {
  if (!g_open || max == 0) return 0;
  if (g_received_next == g_received_end) {
    // Everything that has arrived, however few bytes the caller wants
    // now: the rest should not cost another read.
    g_received_next = 0;
    g_received_end = device().read(g_received, sizeof g_received);
    if (g_received_end > sizeof g_received) g_received_end = 0;
    if (g_received_end == 0) return 0;
  }
  size_t n = g_received_end - g_received_next;
  if (n > max) n = max;
  std::memcpy(bytes, g_received + g_received_next, n);
  g_received_next += n;
  return n;
}

void port_wait(int max_ms, int key_fd) {
  if (max_ms <= 0) return;
  if (!g_open) {
    // Nothing can arrive; still let the caller's clock move on.
    sleep_ms(max_ms);
    return;
  }
  if (g_received_next != g_received_end) return;
  device().wait(max_ms, key_fd);
}

void port_purge() {
  if (!g_open) return;
  forget_received();
  device().purge();
}

bool port_rts(bool on) {
  if (!g_open) return false;
  return device().set_rts(on);
}

void port_close() {
  if (!g_open) return;
  device().set_rts(false);
  device().close();
  g_open = false;
  g_failed = false;
  forget_received();
}

void set_serial_device(const SerialDevice* serial_device) {
  if (g_open) return;
  g_device = serial_device;
}
