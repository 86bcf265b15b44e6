// For tests: a user port that records what it is asked to show and answers
// key polls from a queue; the key source is exhausted once the queue is
// empty.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "runtime/user_port.h"

struct CapturePort {
  std::vector<std::string> errors;    // without the "ERROR: " prefix
  std::vector<std::string> statuses;
  std::string plain;
  std::deque<int> keys;

  // Installs the port for the lifetime of the object; then the port (and
  // the capture) that was installed before is back.
  CapturePort() : port_before_(user_port()), capture_before_(current()) {
    current() = this;
    set_user_port(&port());
  }
  ~CapturePort() {
    set_user_port(port_before_);
    current() = capture_before_;
  }
  CapturePort(const CapturePort&) = delete;
  CapturePort& operator=(const CapturePort&) = delete;

  static CapturePort*& current() {
    static CapturePort* p = nullptr;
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
    };
    return p;
  }

 private:
  const UserPort* port_before_;
  CapturePort* capture_before_;
};
