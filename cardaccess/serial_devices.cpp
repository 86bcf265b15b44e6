// The serial devices present (see serial_devices.h).
#include "cardaccess/serial_devices.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace {

constexpr int kMaxLinkHops = 16;

std::vector<std::string> folder_names(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return names;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] != '.') names.push_back(entry->d_name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

std::string base_name(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool starts_with(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// "ttyUSB12" under the prefix "ttyUSB": 12; -1 for anything else.
long number_after(const std::string& name, const char* prefix) {
  if (!starts_with(name, prefix)) return -1;
  const std::string digits = name.substr(std::strlen(prefix));
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return -1;
  return std::strtol(digits.c_str(), nullptr, 10);
}

bool is_character_device(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

// Whether a UART answers behind ttyS<n>: the kernel's type attribute
// (PORT_UNKNOWN, 0, where none was found), else the driver's own answer.
bool has_uart(const std::string& root, const std::string& name, const std::string& device) {
  std::ifstream type(serial_sysfs_path(root, name, "type"));
  long value = 0;
  if (type >> value) return value != PORT_UNKNOWN;
  const int fd = open(device.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct serial_struct serial {};
  const bool uart = ioctl(fd, TIOCGSERIAL, &serial) == 0 && serial.type != PORT_UNKNOWN;
  close(fd);
  return uart;
}

}  // namespace

std::string serial_root() {
  const char* root = std::getenv("QX_SERIAL_ROOT");
  std::string text = root ? root : "";
  while (!text.empty() && text.back() == '/') text.pop_back();
  return text;
}

std::string serial_sysfs_path(const std::string& root, const std::string& kernel_name, const char* attribute) {
  return root + "/sys/class/tty/" + kernel_name + "/" + attribute;
}

std::string serial_kernel_name(const std::string& path) {
  std::string current = path;
  std::string found = starts_with(base_name(path), "tty") ? base_name(path) : "";
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    char target[4096];
    const ssize_t n = readlink(current.c_str(), target, sizeof target - 1);
    if (n <= 0) break;
    target[n] = '\0';
    if (target[0] == '/') {
      current = target;
    } else {
      const size_t slash = current.find_last_of('/');
      current = (slash == std::string::npos ? std::string() : current.substr(0, slash + 1)) + target;
    }
    if (starts_with(base_name(current), "tty")) found = base_name(current);
  }
  return found.empty() ? base_name(current) : found;
}

std::vector<SerialDeviceEntry> list_serial_devices(const std::string& root) {
  std::vector<SerialDeviceEntry> entries;
  const std::string by_id = root + "/dev/serial/by-id";
  for (const std::string& name : folder_names(by_id)) {
    const std::string path = by_id + "/" + name;
    if (!is_character_device(path)) continue;
    const std::string kernel = serial_kernel_name(path);
    entries.push_back({path, kernel, name + " (" + kernel + ")"});
  }
  auto named = [&entries](const std::string& kernel) {
    return std::any_of(entries.begin(), entries.end(),
                       [&kernel](const SerialDeviceEntry& e) { return e.kernel_name == kernel; });
  };
  const std::vector<std::string> dev = folder_names(root + "/dev");
  for (const char* prefix : {"ttyACM", "ttyUSB", "ttyS"}) {
    std::vector<std::pair<long, std::string>> numbered;
    for (const std::string& name : dev) {
      const long number = number_after(name, prefix);
      if (number >= 0) numbered.push_back({number, name});
    }
    std::sort(numbered.begin(), numbered.end());
    for (const auto& [number, name] : numbered) {
      const std::string path = root + "/dev/" + name;
      if (named(name) || !is_character_device(path)) continue;
      if (std::strcmp(prefix, "ttyS") == 0 && !has_uart(root, name, path)) continue;
      entries.push_back({path, name, name});
    }
  }
  return entries;
}
