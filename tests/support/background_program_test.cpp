// The launcher under every end-to-end test: what a child gets, and how it
// ends.
#include "tests/support/background_program.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

ProgramStart shell(const std::string& script) {
  ProgramStart start;
  start.args = {"/bin/sh", "-c", script};
  return start;
}

std::string command_of(pid_t pid) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

// True once process `pid` runs `name`; waits up to 10 s for it.
bool runs_soon(pid_t pid, const std::string& name) {
  for (int i = 0; i < 1000 && command_of(pid) != name; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return command_of(pid) == name;
}

// True once process `pid` is gone or a zombie; waits up to 10 s for it.
bool ends_soon(pid_t pid) {
  for (int i = 0; i < 1000; ++i) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const size_t after_name = line.rfind(')');
    if (after_name != std::string::npos && line.compare(after_name, 3, ") Z") == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// The child's environment is the test's with unset_env removed and env set,
// a later entry winning; the test's own stays as it was.
TEST(RunProgram, ChildGetsItsEnvironmentFolderAndInput) {
  setenv("QX_SUPPORT_KEPT", "kept", 1);
  setenv("QX_SUPPORT_GONE", "gone", 1);
  setenv("QX_SUPPORT_CHANGED", "old", 1);
  TempDir dir;
  ProgramRun run;
  run.args = shell(
                 "echo \"$QX_SUPPORT_KEPT ${QX_SUPPORT_GONE-unset} $QX_SUPPORT_CHANGED $QX_SUPPORT_NEW\";"
                 "echo here > here.txt; cat; echo oops >&2; exit 3")
                 .args;
  run.unset_env = {"QX_SUPPORT_GONE", "QX_SUPPORT_CHANGED"};
  run.env = {{"QX_SUPPORT_CHANGED", "first"}, {"QX_SUPPORT_NEW", "new"}, {"QX_SUPPORT_CHANGED", "second"}};
  run.cwd = dir.path();
  run.stdin_data = "typed\n";
  const ProgramResult r = run_program(run);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(r.out, "kept unset second new\ntyped\n");
  EXPECT_EQ(r.err, "oops\n");
  EXPECT_EQ(read_file(dir.file("here.txt")), "here\n");
  EXPECT_STREQ(getenv("QX_SUPPORT_GONE"), "gone");
  EXPECT_STREQ(getenv("QX_SUPPORT_CHANGED"), "old");
  EXPECT_EQ(getenv("QX_SUPPORT_NEW"), nullptr);
  unsetenv("QX_SUPPORT_KEPT");
  unsetenv("QX_SUPPORT_GONE");
  unsetenv("QX_SUPPORT_CHANGED");
}

TEST(RunProgram, TimeOutKillsTheProgram) {
  ProgramRun run;
  run.args = shell("echo started; exec sleep 600").args;
  run.stdin_null = true;
  run.timeout_ms = 300;
  const ProgramResult r = run_program(run);
  EXPECT_TRUE(r.timed_out);
  EXPECT_EQ(r.exit_code, -1);
  EXPECT_EQ(r.out, "started\n");
}

TEST(BackgroundProgram, WhatCannotStartIsReportedAsNotStarted) {
  TempDir dir;
  ProgramStart missing_program = shell("exit 0");
  missing_program.args[0] = dir.file("no-such-program");
  ProgramStart missing_folder = shell("exit 0");
  missing_folder.cwd = dir.file("no-such-folder");
  for (const ProgramStart& start : {missing_program, missing_folder}) {
    BackgroundProgram program;
    EXPECT_FALSE(program.start(start));
    EXPECT_FALSE(program.running());
    EXPECT_TRUE(program.wait(0));
    EXPECT_EQ(program.stop(), -1);
  }
  ProgramRun run;
  run.args = missing_program.args;
  EXPECT_EQ(run_program(run).exit_code, -1);
}

// SIGTERM first, to the whole process group; the exit status of a program
// that ends on it, within the whole grace however busy the machine is;
// SIGKILL, after a short grace, for one that ignores it.
TEST(BackgroundProgram, StopEndsTheProgramAndItsChildren) {
  struct Case {
    const char* trap;
    int grace_ms;
    int status;
  };
  const Case cases[] = {{"trap 'exit 7' TERM", BackgroundProgram::kStopGraceMs, 7}, {"trap '' TERM", 200, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trap);
    BackgroundProgram program;
    ChildStreams streams;
    streams.output_pipe = true;
    ASSERT_TRUE(
        program.start(shell(std::string(c.trap) + "; sleep 600 & echo $!; while :; do sleep 0.01; done"), streams));
    std::string line;
    ASSERT_TRUE(program.read_output_line(&line, 10000)) << program.error_output();
    const pid_t child = pid_t(std::stol(line));
    ASSERT_TRUE(runs_soon(child, "sleep"));  // past the shell's own fork
    EXPECT_TRUE(program.running());
    EXPECT_EQ(program.stop(c.grace_ms), c.status);
    EXPECT_FALSE(program.running());
    const bool child_ended = ends_soon(child);
    EXPECT_TRUE(child_ended) << "the program's own child " << child;
    if (!child_ended) kill(child, SIGKILL);
  }
}

TEST(BackgroundProgram, InputPipeAndKeptStreams) {
  TempDir dir;
  BackgroundProgram program;
  ChildStreams streams;
  streams.input_pipe = true;
  streams.input = "first ";
  streams.error_file = dir.file("errors.txt");
  ASSERT_TRUE(program.start(shell("cat; echo to-error >&2"), streams));
  EXPECT_EQ(program.input_written(), 6u);
  ASSERT_EQ(write(program.input_fd(), "second", 6), 6);
  EXPECT_FALSE(program.wait(50)) << "cat waits for the end of its input";
  program.close_input();
  ASSERT_TRUE(program.wait(10000));
  EXPECT_EQ(program.exit_status(), 0);
  EXPECT_EQ(program.output(), "first second");
  EXPECT_EQ(program.error_output(), "to-error\n");
  EXPECT_EQ(read_file(dir.file("errors.txt")), "to-error\n");
}

TEST(BackgroundProgram, WaitUntilGivesUpWhenTheProgramEnds) {
  BackgroundProgram program;
  ASSERT_TRUE(program.start(shell("exit 4")));
  EXPECT_FALSE(program.wait_until([] { return false; }, 60000));
  EXPECT_EQ(program.exit_status(), 4);
}

}  // namespace
