// A pseudo-terminal that plays the far end of a serial line in end-to-end
// tests: the program under test opens the slave (point QX_COM<n>_DEVICE at
// slave_path()), the test reads and writes the master.
//
// The test keeps the slave open itself, in raw mode, so that the master
// never reads as closed between runs and nothing is echoed before the
// program has configured the line.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

class PseudoTerminal {
 public:
  PseudoTerminal() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    const char* name = ptsname(master_);
    if (name == nullptr) return;
    slave_path_ = name;
    slave_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0) return;
    termios raw{};
    tcgetattr(slave_, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave_, TCSANOW, &raw);
  }
  ~PseudoTerminal() {
    stop_collecting();
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  bool ok() const { return slave_ >= 0; }
  const std::string& slave_path() const { return slave_path_; }
  int master() const { return master_; }

  // Waits up to timeout_ms for bytes on the master; appends what arrived.
  bool read_some(std::string* into, int timeout_ms) {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0 || !(p.revents & POLLIN)) return false;
    char buffer[4096];
    ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) return false;
    into->append(buffer, static_cast<size_t>(n));
    return true;
  }

  void write_all(const void* bytes, size_t count) {
    const char* p = static_cast<const char*>(bytes);
    while (count > 0) {
      ssize_t n = write(master_, p, count);
      if (n <= 0) return;
      p += n;
      count -= static_cast<size_t>(n);
    }
  }

  // Collects everything that arrives on the master in a background thread,
  // so that a long transmission never fills the line's buffers.
  void start_collecting() {
    stopping_ = false;
    collector_ = std::thread([this] {
      std::string chunk;
      for (;;) {
        chunk.clear();
        // Once asked to stop, the collector ends at the first quiet 100 ms.
        const bool stopping = stopping_;
        if (read_some(&chunk, stopping ? 100 : 20)) {
          std::lock_guard<std::mutex> lock(mutex_);
          collected_ += chunk;
        } else if (stopping) {
          return;
        }
      }
    });
  }
  // Stops the collector once the line has been quiet for a moment and
  // returns everything collected.
  std::string stop_collecting() {
    if (collector_.joinable()) {
      stopping_ = true;
      collector_.join();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    return collected_;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string slave_path_;
  std::atomic<bool> stopping_{false};
  std::thread collector_;
  std::mutex mutex_;
  std::string collected_;
};
