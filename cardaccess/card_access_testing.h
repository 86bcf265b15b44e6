// Helpers for the card access tests: a temporary folder, image files, and
// the log of one operation read back as messages without time stamps.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/options.h"
#include "tests/support/temp_dir.h"

// A temporary folder, removed with its contents afterwards.
using ScratchDir = TempDir;

// Sector `n` of a test image: every byte is (n * 7 + byte index) & 0xFF,
// with n itself in the first four bytes, so a sector from the wrong place
// shows.
inline std::vector<uint8_t> pattern_sector(uint32_t n) {
  std::vector<uint8_t> sector(512);
  for (size_t i = 0; i < sector.size(); ++i) sector[i] = static_cast<uint8_t>(n * 7 + i);
  memcpy(sector.data(), &n, sizeof n);
  return sector;
}

// A file of `size` bytes whose whole sectors hold pattern_sector(n).
inline void write_pattern_image(const std::string& path, uint64_t size) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  for (uint64_t offset = 0; offset < size; offset += 512) {
    const std::vector<uint8_t> sector = pattern_sector(static_cast<uint32_t>(offset / 512));
    const size_t count = size - offset < 512 ? static_cast<size_t>(size - offset) : 512;
    (void)pwrite(fd, sector.data(), count, static_cast<off_t>(offset));
  }
  close(fd);
}

inline std::vector<uint8_t> read_at(const std::string& path, uint64_t offset, size_t count) {
  std::vector<uint8_t> bytes(count);
  const int fd = open(path.c_str(), O_RDONLY);
  const ssize_t got = pread(fd, bytes.data(), count, static_cast<off_t>(offset));
  close(fd);
  bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return bytes;
}

inline void set_driver(const std::string& value) {
  snprintf(tool_options().driver, sizeof tool_options().driver, "%s", value.c_str());
}

// The messages of a log file: each line without its "YYYY-MM-DD HH:MM:SS "
// time stamp.
inline std::vector<std::string> log_messages(const std::string& path) {
  std::ifstream file(path);
  std::vector<std::string> messages;
  std::string line;
  while (std::getline(file, line)) messages.push_back(line.size() > 20 ? line.substr(20) : line);
  return messages;
}

inline int open_descriptor_count() {
  int count = 0;
  for (int fd = 0; fd < 1024; ++fd) {
    if (fcntl(fd, F_GETFD) != -1) ++count;
  }
  return count;
}
