/*
 * Drives the message and key functions through an installed port and then without one. WindowPort
 * keeps its last line and its call counts in static members, which the first test reads after each
 * call to see what arrived. That test also opens a log, so it can compare the shortened line with
 * the full text on disk. The port is global to the process, so both tests set it themselves, and
 * the first takes it out again.
 */
#include "runtime/user_port.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "runtime/log.h"
#include "runtime/operation.h"
#include "tests/support/temp_dir.h"

namespace {

// A port shaped like the desktop front end's progress window: one line of
// at most 255 characters for the status or the last error, and after Cancel
// every key poll reports ESC.
struct WindowPort {
  // Static because the callbacks capture nothing and have no object to reach; the values therefore
  // last across tests.
  static inline std::string line;
  static inline int status_calls = 0;
  static inline int polls = 0;
  static inline bool cancelled = false;

  static void show(const char* format, va_list args) {
    char text[256];
    vsnprintf(text, sizeof text, format, args);
    line = text;
  }
  static const UserPort& port() {
    static const UserPort p = {
        [](const char* text) {
          char shown[256];
          // The prefix takes 7 of the 255 characters, so a 300-character text keeps its first 248.
          snprintf(shown, sizeof shown, "ERROR: %s", text);
          line = shown;
        },
        [](const char* format, va_list args) {
          ++status_calls;
          show(format, args);
        },
        [](char) { line.clear(); },
        [](int* code) {
          ++polls;
          if (!cancelled) return false;
          *code = kKeyEsc;
          return true;
        },
        [] { return false; },
        [](const char*) {},
    };
    return p;
  }
};

TEST(UserPort, AnInstalledPortGetsEveryCallAndShapesItsOwnLines) {
  OperationScope operation;
  TempDir dir;
  const std::string log = dir.file("run.log");
  ASSERT_TRUE(log_open(log.c_str()));
  set_user_port(&WindowPort::port());
  EXPECT_EQ(user_port(), &WindowPort::port());

  int code = 0;
  for (unsigned long i = 1; i <= 1000; ++i) {
    status_message("record #%08lu (%lu bytes)", i, 10 * i);
    EXPECT_FALSE(key_poll(&code));
  }
  EXPECT_EQ(WindowPort::status_calls, 1000);
  EXPECT_EQ(WindowPort::polls, 1000);
  EXPECT_EQ(WindowPort::line, "record #00001000 (10000 bytes)");

  const std::string long_text(300, 'x');
  status_message("%s", long_text.c_str());
  EXPECT_EQ(WindowPort::line, long_text.substr(0, 255));
  status_clear(0);
  EXPECT_EQ(WindowPort::line, "");

  // The window cuts its line; the log keeps the whole message.
  error_message("read error at sector %lu", 17ul);
  EXPECT_EQ(WindowPort::line, "ERROR: read error at sector 17");
  error_message("%s", long_text.c_str());
  EXPECT_EQ(WindowPort::line.size(), 255u);
  set_quiet(true);
  error_message("hidden");
  set_quiet(false);
  // Had the quiet message arrived, the line would be "ERROR: hidden", 13 characters.
  EXPECT_EQ(WindowPort::line.size(), 255u);

  // After Cancel every poll reports ESC, and a wait that takes ESC ends.
  WindowPort::cancelled = true;
  for (int i = 0; i < 3; ++i) {
    // Cleared on each pass, so a leftover ESC can't satisfy the check.
    code = 0;
    ASSERT_TRUE(key_poll(&code));
    EXPECT_EQ(code, kKeyEsc);
  }
  // ESC is among the accepted keys and differs from the second argument, so this result must come
  // from a poll.
  EXPECT_EQ(wait_for_key("\x1b\r", kKeyReturn), kKeyEsc);

  set_user_port(nullptr);
  log_close();
  const std::string text = read_file(log);
  EXPECT_NE(text.find(" ERROR: read error at sector 17\n"), std::string::npos) << text;
  EXPECT_NE(text.find(" ERROR: " + long_text + "\n"), std::string::npos) << text;
  // Quiet mode is expected to keep the message out of the log too, not just off the window.
  EXPECT_EQ(text.find("hidden"), std::string::npos) << text;
}

TEST(UserPort, WithoutAPortNothingArrivesAndWaitsEndAtOnce) {
  set_user_port(nullptr);
  EXPECT_EQ(user_port(), nullptr);
  status_message("nowhere %d", 1);
  error_message("nowhere");
  int code = 0;
  EXPECT_FALSE(key_poll(&code));
  EXPECT_TRUE(keys_exhausted());
  // With no keys to come, the second argument is the answer.
  EXPECT_EQ(wait_for_key("YN", 'N'), 'N');
}

}  // namespace
