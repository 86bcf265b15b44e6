// For the logger link's tests: a fresh link with short times set through
// the environment as a user would, none of the link's environment left
// behind, and the virtual clock, so that the link's waits cost no real time.
// The logger itself is sim/logger/logger_peer_testing.h. The firmware
// tool's tests, whose link reads the same variables, clear them with
// clear_link_environment() too.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

#include "cardaccess/logger_link.h"
#include "cardaccess/logger_settings.h"
#include "runtime/clock_fake.h"

inline void short_link_times() {
  setenv("QX_TSOHSTX", "100", 1);
  setenv("QX_TCMDACK", "100", 1);
  setenv("QX_TCMDRSP", "500", 1);
  setenv("QX_TBYTBYT", "100", 1);
}

inline void clear_link_environment() {
  for (const LinkSettingRule& rule : kLinkSettingRules) unsetenv(rule.variable);
}

class LinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_logger_link();
    clear_link_environment();
    short_link_times();
  }
  void TearDown() override {
    clear_link_environment();
    reset_logger_link();
  }

  FakeClockScope clock_;
};
