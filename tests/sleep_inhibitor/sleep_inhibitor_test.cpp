// harvest and primer hold logind's inhibitor lock while they run, and give
// it up when they end: python-dbusmock's logind template on a system bus
// of the test's own lists it while the program waits for the card to be
// put back into the logger, and no more once the program has ended.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/background_program.h"
#include "tests/support/pseudo_terminal.h"
#include "tests/support/run_program.h"
#include "tests/support/system_bus.h"
#include "tests/support/temp_dir.h"

namespace {

class SleepInhibitor : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(bus.start()) << bus.error();
    ProgramStart start;
    start.args = {"/usr/bin/python3", "-m", "dbusmock", "--system", "--template", "logind"};
    start.env = {{"DBUS_SYSTEM_BUS_ADDRESS", bus.address()}};
    ASSERT_TRUE(logind.start(start)) << "python3 -m dbusmock does not start (python3-dbusmock)";
    ASSERT_TRUE(logind.wait_until([this] { return inhibitors(nullptr); }, 10000)) << logind.error_output();
  }

  // logind's list of inhibitor locks, as dbus-send prints it.
  bool inhibitors(std::string* list) {
    ProgramRun run;
    run.args = {"/usr/bin/dbus-send",      "--system",
                "--print-reply",           "--dest=org.freedesktop.login1",
                "/org/freedesktop/login1", "org.freedesktop.login1.Manager.ListInhibitors"};
    run.env = {{"DBUS_SYSTEM_BUS_ADDRESS", bus.address()}};
    run.stdin_null = true;
    run.timeout_ms = 10000;
    const ProgramResult result = run_program(run);
    if (list) *list = result.out;
    return result.exit_code == 0;
  }

  // Runs `program` with the logger on the pseudo-terminal: it takes the
  // lock, then asks for the card and waits for ENTER; the lock is listed
  // while it runs. The end of its input ends the wait with "user break", and the
  // program with it; the lock is gone then.
  void lock_held_while_running(const std::string& program, const std::string& why) {
    SCOPED_TRACE(program);
    TempDir dir;
    PseudoTerminal line;
    ASSERT_TRUE(line.ok());
    ProgramStart start;
    start.args = {program_path(program), "driver=****CARDHOST", "prompt=1"};
    start.env = {{"DBUS_SYSTEM_BUS_ADDRESS", bus.address()}, {"QX_COM1_DEVICE", line.slave_path()}};
    start.unset_env = {"QX_COM"};
    start.cwd = dir.path();
    ChildStreams streams;
    streams.input_pipe = true;
    BackgroundProgram run;
    ASSERT_TRUE(run.start(start, streams));
    std::string list;
    ASSERT_TRUE(run.wait_until([&] { return inhibitors(&list) && list.find("Quorvex") != std::string::npos; }, 20000))
        << list << run.error_output();
    EXPECT_TRUE(run.running());
    for (const std::string text : {"sleep:idle", "Quorvex", why.c_str(), "block"}) {
      EXPECT_NE(list.find("\"" + text + "\""), std::string::npos) << text << " in " << list;
    }
    run.close_input();
    ASSERT_TRUE(run.wait(20000));
    EXPECT_EQ(run.exit_status(), 1);
    EXPECT_TRUE(
        logind.wait_until([&] { return inhibitors(&list) && list.find("Quorvex") == std::string::npos; }, 10000))
        << list;
  }

  SystemBus bus;
  BackgroundProgram logind;
};

TEST_F(SleepInhibitor, HarvestAndPrimerHoldTheLockWhileTheyRun) {
  lock_held_while_running("harvest", "reading a card");
  lock_held_while_running("primer", "preparing a card");
}

// Without logind on the bus (and without a bus at all) a reading goes on
// as ever.
TEST_F(SleepInhibitor, WithoutLogindTheOperationGoesOn) {
  logind.stop(2000);
  TempDir dir;
  write_file(dir.file("card.img"), std::string(64 * 512, '\0'));
  for (const std::string& address : {bus.address(), std::string("unix:path=") + dir.file("no-bus")}) {
    ProgramRun primer;
    primer.args = {program_path("primer"), "driver=card.img", "prompt=0", "protocol=0xBD4BA208"};
    primer.env = {{"DBUS_SYSTEM_BUS_ADDRESS", address}};
    primer.cwd = dir.path();
    primer.stdin_null = true;
    const ProgramResult result = run_program(primer);
    EXPECT_EQ(result.exit_code, 0) << result.out;
    EXPECT_EQ(result.out.find("ERROR"), std::string::npos) << result.out;
  }
}

}  // namespace
