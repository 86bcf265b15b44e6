// Starts qx-kor-sim as a separate process for a test and stops it again.
//
//   KorSimProcess sim;
//   ASSERT_TRUE(sim.start(program_path("qx-kor-sim"), {"--dir", dir, "--device", "pellix97",
//                                                       "--card", "0=" + image}));
//   ... requests to \\.\pellix97 with QX_KOR_DIR=dir ...
//   sim.stop();   // or at destruction
//
// start() returns once the emulator listens on its socket.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/background_program.h"

class KorSimProcess {
 public:
  // False when the emulator could not be started or did not get ready
  // within the time-out; its standard error is then in error().
  bool start(const std::string& program, const std::vector<std::string>& args, int timeout_ms = 5000) {
    stop();
    socket_.clear();
    error_.clear();
    ProgramStart start;
    start.args = {program};
    start.args.insert(start.args.end(), args.begin(), args.end());
    ChildStreams streams;
    streams.output_pipe = true;
    if (!process_.start(start, streams)) {
      error_ = "cannot start " + program;
      return false;
    }
    // The emulator says "ready <socket path>" once it listens.
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    std::string line;
    while (socket_.empty() && Clock::now() < deadline) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (!process_.read_output_line(&line, int(left))) break;
      if (line.rfind("ready ", 0) == 0) socket_ = line.substr(6);
    }
    process_.close_output();
    if (socket_.empty()) {
      process_.stop();
      error_ = process_.error_output();
      return false;
    }
    return true;
  }

  void stop() { process_.stop(); }
  // SIGSTOP makes a driver that no longer answers; SIGCONT wakes it.
  void send_signal(int sig) { process_.send_signal(sig); }

  const std::string& socket_path() const { return socket_; }
  const std::string& error() const { return error_; }

 private:
  BackgroundProgram process_;
  std::string socket_;
  std::string error_;
};
