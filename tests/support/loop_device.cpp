/*
 * Attaches and detaches loop devices by running losetup in a shell; the device's path is read from
 * the first line it prints.
 */
#include "tests/support/loop_device.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

std::string attach_loop_device(const std::string& image, bool partitions) {
  const std::string command =
      std::string("losetup -f --show ") + (partitions ? "-P " : "") + "'" + image + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "";
  char line[128] = "";
  const bool got = fgets(line, sizeof line, pipe) != nullptr;
  pclose(pipe);
  line[strcspn(line, "\n")] = '\0';
  // With its errors sent to /dev/null, a failed losetup shows here as no line.
  if (!got || strncmp(line, "/dev/loop", 9) != 0) return "";
  return line;
}

void detach_loop_device(const std::string& device) {
  if (device.empty()) return;
  const std::string command = "losetup -d " + device + " 2>/dev/null";
  (void)system(command.c_str());
}
