#include "runtime/sleep_inhibitor.h"

#include <gtest/gtest.h>

#include "runtime/operation.h"
#include "runtime/sleep_inhibitor_fake.h"
#include "runtime/user_port_fake.h"

namespace {

// The lock is held from the call to the operation's end, once, and an
// operation without logind goes on without a word.
TEST(SleepInhibitor, HeldUntilTheOperationEndsAndQuietWithoutLogind) {
  FakeSleepInhibitor logind;
  FakeUserPort capture;
  {
    OperationScope operation;
    inhibit_sleep_during_operation("reading a card");
    inhibit_sleep_during_operation("reading a card");
    ASSERT_EQ(logind.locks.size(), 1u);
    const FakeSleepInhibitor::Lock& lock = logind.locks[0];
    EXPECT_EQ(lock.what, "sleep:idle");
    EXPECT_EQ(lock.who, "Quorvex");
    EXPECT_EQ(lock.why, "reading a card");
    EXPECT_EQ(lock.mode, "block");
    EXPECT_FALSE(lock.released);
  }
  EXPECT_TRUE(logind.locks[0].released);
  {
    OperationScope next;
    inhibit_sleep_during_operation("preparing a card");
  }
  ASSERT_EQ(logind.locks.size(), 2u);
  EXPECT_TRUE(logind.locks[1].released);

  logind.refuse = true;
  {
    OperationScope operation;
    inhibit_sleep_during_operation("reading a card");
  }
  EXPECT_EQ(logind.locks.size(), 2u);
  EXPECT_TRUE(capture.errors.empty());
}

}  // namespace
