// The tests' own system bus: a program sent there finds it, and another
// user may connect to it.
#include "tests/support/system_bus.h"

#include <gtest/gtest.h>

#include "tests/support/run_program.h"
#include "tests/support/unprivileged_user.h"

namespace {

TEST(SystemBus, AnswersOnItsOwnAddressForEveryUser) {
  SystemBus bus;
  ASSERT_TRUE(bus.start()) << bus.error();
  for (const bool root : {true, false}) {
    const char* user = root ? "root" : "nobody";
    ProgramRun run;
    run.args = {"/usr/bin/dbus-send",    "--system",
                "--print-reply",         "--dest=org.freedesktop.DBus",
                "/org/freedesktop/DBus", "org.freedesktop.DBus.GetId"};
    if (!root) run.args = as_unprivileged_user(run.args);
    run.env = {{"DBUS_SYSTEM_BUS_ADDRESS", bus.address()}};
    run.stdin_null = true;
    const ProgramResult result = run_program(run);
    EXPECT_EQ(result.exit_code, 0) << user << ": " << result.err;
    EXPECT_NE(result.out.find("string \""), std::string::npos) << result.out;
  }
}

}  // namespace
