// The serial port layer: keeps the one open port of the process and hands
// every operation to the installed device (termios, or a test fake).
#include "cardaccess/serial_port.h"

#include <cstdio>
#include <cstdlib>

#include "runtime/clock.h"

namespace {

const SerialDevice* g_device = nullptr;  // nullptr: the termios device
bool g_open = false;
bool g_close_at_exit = false;

const SerialDevice& device() { return g_device ? *g_device : termios_serial_device(); }

void close_at_exit() { port_close(); }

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

bool port_open(unsigned port_number, uint32_t baud, const char* format) {
  // COM1 to COM9 only: the port name has room for a single digit.
  if (port_number < 1 || port_number > 9) return false;
  // The current port stays current until it is closed.
  if (g_open) return false;
  char path[512];
  port_device_path(port_number, path, sizeof path);
  if (!device().open(path, baud, format ? format : "")) return false;
  g_open = true;
  if (!g_close_at_exit) {
    g_close_at_exit = true;
    std::atexit(close_at_exit);
  }
  return true;
}

bool port_is_open() { return g_open; }

bool port_write(const void* bytes, size_t count) {
  if (!g_open) return false;
  return device().write(bytes, count);
}

bool port_read_byte(uint8_t* byte) {
  if (!g_open) return false;
  return device().read_byte(byte);
}

void port_wait(int max_ms) {
  if (max_ms <= 0) return;
  if (!g_open) {
    // Nothing can arrive; still let the caller's clock move on.
    sleep_ms(max_ms);
    return;
  }
  device().wait(max_ms);
}

void port_purge() {
  if (g_open) device().purge();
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
}

void set_serial_device(const SerialDevice* serial_device) {
  if (g_open) return;
  g_device = serial_device;
}
