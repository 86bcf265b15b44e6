// For tests: a user port that records what it is asked to show.
#pragma once

#include <string>
#include <vector>

#include "runtime/user_port.h"

struct CapturePort {
  std::vector<std::string> errors;
  std::string plain;

  // Installs the port for the lifetime of the object.
  CapturePort() {
    current() = this;
    set_user_port(&port());
  }
  ~CapturePort() {
    set_user_port(nullptr);
    current() = nullptr;
  }

  static CapturePort*& current() {
    static CapturePort* p = nullptr;
    return p;
  }
  static const UserPort& port() {
    static const UserPort p = {
        [](const char* text) { current()->errors.push_back(text); },
        [](const char*) {},
        [](char) {},
        [](int*) { return false; },
        [] { return true; },
        [](const char* text) { current()->plain += text; },
    };
    return p;
  }
};
