// A stand-in for the user-message port in tests: it records what it is
// asked to show and answers key polls from a queue; the key source is
// exhausted once the queue is empty.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "runtime/user_port.h"

struct FakeUserPort {
  std::vector<std::string> errors;  // without the "ERROR: " prefix
  std::vector<std::string> statuses;
  std::string plain;
  std::deque<int> keys;
  struct Progress {
    uint64_t done;
    uint64_t total;
    ProgressUnit unit;
  };
  std::vector<Progress> progress;

  // Installs the port for the lifetime of the object; then the port (and
  // the capture) that was installed before is back.
  FakeUserPort() : port_before_(user_port()), capture_before_(current()) {
    current() = this;
    set_user_port(&port());
  }
  ~FakeUserPort() {
    set_user_port(port_before_);
    current() = capture_before_;
  }
  FakeUserPort(const FakeUserPort&) = delete;
  FakeUserPort& operator=(const FakeUserPort&) = delete;

  static FakeUserPort*& current() {
    static FakeUserPort* p = nullptr;
    return p;
  }
  static const UserPort& port() {
    static const UserPort p = {
        [](const char* text) { current()->errors.push_back(text); },
        [](const char* format, va_list args) {
          char text[1024];
          vsnprintf(text, sizeof text, format, args);
          current()->statuses.push_back(text);
        },
        [](char) {},
        [](int* code) {
          if (current()->keys.empty()) return false;
          *code = current()->keys.front();
          current()->keys.pop_front();
          return true;
        },
        [] { return current()->keys.empty(); },
        [](const char* text) { current()->plain += text; },
        nullptr,
        [](uint64_t done, uint64_t total, ProgressUnit unit) {
          current()->progress.push_back({done, total, unit});
        },
    };
    return p;
  }

 private:
  const UserPort* port_before_;
  FakeUserPort* capture_before_;
};
