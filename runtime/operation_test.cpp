/*
 * Observes OperationScope through two globals: a string to which each closer adds its letter, and
 * a counter raised by a registered reset. Hooks are plain function pointers and carry no state of
 * their own, hence the globals.
 */
#include "runtime/operation.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/log.h"
#include "runtime/options.h"
#include "tests/support/temp_dir.h"

namespace {

std::string g_trace;
void close_a() { g_trace += "a"; }
void close_b() { g_trace += "b"; }
void close_c() { g_trace += "c"; }

int g_resets = 0;
StateReset g_counting_reset([] { ++g_resets; });

TEST(OperationScope, ClosersRunOnceNewestFirstOnEveryReturn) {
  // Early and late returns of an entry-like function.
  auto entry = [](bool fail_early) {
    OperationScope operation;
    at_operation_end(close_a);
    at_operation_end(close_b);
    // The first registration keeps its place: the pending list stays a, b and runs backwards as
    // "ba".
    at_operation_end(close_a);  // already pending: still closed once
    if (fail_early) return 1;
    at_operation_end(close_c);
    return 0;
  };
  g_trace.clear();
  EXPECT_EQ(entry(true), 1);
  EXPECT_EQ(g_trace, "ba");
  g_trace.clear();
  EXPECT_EQ(entry(false), 0);
  EXPECT_EQ(g_trace, "cba");
  {
    OperationScope operation;  // nothing registered: nothing runs
  }
  EXPECT_EQ(g_trace, "cba");
}

TEST(OperationScope, EachOperationStartsFresh) {
  TempDir dir;
  std::string path = dir.file("left.log");
  // Scopes in other tests raise the counter too, so only differences from here count.
  int resets_before = g_resets;
  {
    OperationScope first;
    EXPECT_EQ(g_resets, resets_before + 1);
    ASSERT_TRUE(option_set(OptionSet::all, "driver", "first.img"));
    ASSERT_TRUE(option_set(OptionSet::all, "comment", "first.txt"));
    set_quiet(true);
    ASSERT_TRUE(log_open(path.c_str()));
  }
  // Checked before the second scope begins, because its reset also closes a leftover log and would
  // hide a closer that never ran.
  EXPECT_FALSE(log_is_open());
  OperationScope second;
  EXPECT_EQ(g_resets, resets_before + 2);
  EXPECT_STREQ(tool_options().driver, "\\\\.\\pellixusb");
  EXPECT_STREQ(tool_options().comment, "");
  EXPECT_FALSE(quiet());
  EXPECT_FALSE(log_is_open());
}

}  // namespace
