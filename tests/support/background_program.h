// A program started as a child process of a test, running beside it until
// the test stops it: an emulator, a program under test that several runs
// share the wall time of, or the foreground runs of run_program.h.
//
//   BackgroundProgram sim;
//   ProgramStart start;
//   start.args = {program_path("qx-logger-sim"), "--card", image, "--link", link};
//   ASSERT_TRUE(sim.start(start)) << sim.error_output();
//   ...
//   EXPECT_EQ(sim.stop(), 0);  // SIGTERM, then SIGKILL after a grace
//
// The child is started with posix_spawn: its environment is the test's, with
// unset_env removed and env set, handed over whole as the new program's
// environment, so nothing runs in the child between the fork and the exec
// that could take a lock another thread of the test holds. It gets its own
// process group, so stopping it also ends the children it started. Its
// standard input is /dev/null or a pipe that the object holds; its standard
// output and error are kept in files that output() and error_output() read
// back, or standard output is a pipe for the caller to read.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

// What to run.
struct ProgramStart {
  std::vector<std::string> args;                         // args[0] is the program's path
  std::vector<std::pair<std::string, std::string>> env;  // set in its environment (a later entry wins)
  std::vector<std::string> unset_env;                    // removed from its environment, before env is set
  std::string cwd;                                       // empty: the test's folder
};

// How the child's standard streams are connected.
struct ChildStreams {
  // Standard input is a pipe whose write end the object holds (input_fd(),
  // non-blocking); closing it is the end of the child's input. Otherwise
  // standard input is /dev/null.
  bool input_pipe = false;
  // With input_pipe: put into the pipe before the program starts, as much of
  // it as fits (input_written()), so that the program finds it at once.
  std::string input;
  // Standard output is a pipe for the caller to read (output_fd()).
  // Otherwise it is kept like standard error.
  bool output_pipe = false;
  // Standard error is kept in this file (created or emptied); empty: in an
  // unnamed temporary file.
  std::string error_file;
};

class BackgroundProgram {
 public:
  // The grace that stop() gives a program between SIGTERM and SIGKILL.
  static constexpr int kStopGraceMs = 10000;

  BackgroundProgram() = default;
  ~BackgroundProgram();  // stops the program (stop()) and closes everything
  BackgroundProgram(const BackgroundProgram&) = delete;
  BackgroundProgram& operator=(const BackgroundProgram&) = delete;

  // Starts the program (a running one of this object is stopped first).
  // False when it could not be started: no such program, no such folder, no
  // pipe or file for its streams.
  bool start(const ProgramStart& program, const ChildStreams& streams = {});

  // True while the program has not ended.
  bool running();
  // Waits up to timeout_ms for the program to end; true once it has (also
  // when it never started).
  bool wait(int timeout_ms);
  // Waits up to timeout_ms for `ready` to hold, looking every few ms; false
  // when the program ends first or the time runs out.
  bool wait_until(const std::function<bool()>& ready, int timeout_ms);
  // Sends SIGTERM to the program's process group and waits up to grace_ms
  // for it to end, then ends it with SIGKILL. Returns exit_status().
  int stop(int grace_ms = kStopGraceMs);
  // Ends the program's process group with SIGKILL at once.
  void kill();
  // Sends `sig` to the program alone (not its process group).
  void send_signal(int sig);
  // The status the program passed to exit(); -1 while it runs, when it was
  // ended by a signal, or when it never started.
  int exit_status() const { return exit_status_; }
  // The signal that ended the program; 0 while it runs or when it exited.
  int end_signal() const { return end_signal_; }

  int input_fd() const { return input_; }
  size_t input_written() const { return input_written_; }
  void close_input();

  int output_fd() const { return output_; }
  // Reads standard output's pipe up to the next line end, for at most
  // timeout_ms. False at its end or when the time runs out (what arrived of
  // an unfinished line is kept for the next call).
  bool read_output_line(std::string* line, int timeout_ms);
  void close_output();

  // What the program has written so far to a kept standard output ("" when
  // it is a pipe) and to its standard error.
  std::string output() const;
  std::string error_output() const;

 private:
  // Collects the exit status once the program has ended; true then.
  bool reap(bool block);
  void close_all();

  pid_t pid_ = -1;
  bool ended_ = true;
  int exit_status_ = -1;
  int end_signal_ = 0;
  int input_ = -1;
  size_t input_written_ = 0;
  int output_ = -1;
  std::string output_pending_;  // the start of a line read_output_line() has not finished
  int kept_output_ = -1;
  int kept_error_ = -1;
};
