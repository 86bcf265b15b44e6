// logind's inhibitor locks through libsystemd's sd-bus: Inhibit on
// org.freedesktop.login1.Manager hands back a descriptor that holds the
// lock until it is closed. The system bus is found the usual way
// (DBUS_SYSTEM_BUS_ADDRESS, else the system's socket).
#include <fcntl.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include "runtime/sleep_inhibitor.h"

namespace {

// logind answers at once; a bus that hangs must not hold up the operation.
constexpr uint64_t kCallTimeoutUs = 2ull * 1000 * 1000;

int logind_take(const char* what, const char* who, const char* why, const char* mode) {
  sd_bus* bus = nullptr;
  if (sd_bus_open_system(&bus) < 0) return -1;
  sd_bus_message* call = nullptr;
  sd_bus_message* reply = nullptr;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  int held = -1;
  if (sd_bus_message_new_method_call(bus, &call, "org.freedesktop.login1", "/org/freedesktop/login1",
                                     "org.freedesktop.login1.Manager", "Inhibit") >= 0 &&
      sd_bus_message_append(call, "ssss", what, who, why, mode) >= 0 &&
      sd_bus_call(bus, call, kCallTimeoutUs, &error, &reply) >= 0) {
    int fd = -1;
    // The reply owns its descriptor: keep a copy of our own.
    if (sd_bus_message_read(reply, "h", &fd) >= 0 && fd >= 0) held = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  }
  sd_bus_error_free(&error);
  sd_bus_message_unref(reply);
  sd_bus_message_unref(call);
  sd_bus_flush_close_unref(bus);
  return held;
}

void logind_release(int handle) { close(handle); }

const SleepInhibitor kLogind = {logind_take, logind_release};

}  // namespace

const SleepInhibitor& logind_sleep_inhibitor() { return kLogind; }
