// For tests: qx-logger-sim as a separate process serving a card image over
// a pseudo-terminal reachable as <folder>/com1. It ends when the object is
// destroyed (SIGTERM), and by itself when the test process ends (its
// standard input is a pipe that this process holds). What it wrote to
// standard error is shown then.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/background_program.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

// The environment of a PC program that talks to the emulator in `folder`:
// COM1 is its link, with the shortest link times the programs accept (a
// failed attempt then costs about 100 ms). kUnsetLinkEnv goes from the
// environment, so that no setting of the caller's gets in.
inline std::vector<std::pair<std::string, std::string>> link_env(const std::string& folder) {
  return {{"QX_COM1_DEVICE", folder + "/com1"},
          {"QX_BAUDRATE", "115200"},
          {"QX_TSOHSTX", "100"},
          {"QX_TCMDACK", "100"},
          {"QX_TCMDRSP", "500"},
          {"QX_TBYTBYT", "100"}};
}
inline const std::vector<std::string> kUnsetLinkEnv = {"QX_COM", "QX_MAXRATE"};

// Starts qx-logger-sim serving `image` on the link `link`, `mode` and
// `extra` after those. True once the link exists (the emulator makes it
// complete in one step), false when it did not start or ended first.
inline bool start_logger_sim(BackgroundProgram& process, const std::string& image, const std::string& link,
                             const std::string& mode, const std::vector<std::string>& extra,
                             const ChildStreams& streams) {
  ProgramStart start;
  start.args = {program_path("qx-logger-sim"), "--card", image, "--link", link, mode};
  start.args.insert(start.args.end(), extra.begin(), extra.end());
  return process.start(start, streams) && process.wait_until([&link] { return file_exists(link); }, 5000);
}

class LoggerSim {
 public:
  LoggerSim(const std::string& folder, const std::string& image, std::vector<std::string> extra = {})
      : link_(folder + "/com1") {
    ChildStreams streams;
    streams.input_pipe = true;
    start_logger_sim(process_, image, link_, "--watch-stdin", extra, streams);
  }
  ~LoggerSim() {
    process_.stop();
    std::fputs(process_.error_output().c_str(), stderr);
  }
  LoggerSim(const LoggerSim&) = delete;
  LoggerSim& operator=(const LoggerSim&) = delete;

  bool running() { return process_.running() && file_exists(link_); }
  const std::string& link() const { return link_; }
  // The pseudo-terminal that the link leads to (empty when it leads
  // nowhere).
  std::string device() const {
    char target[4096];
    const ssize_t n = readlink(link_.c_str(), target, sizeof target - 1);
    return n > 0 ? std::string(target, size_t(n)) : std::string();
  }

 private:
  std::string link_;
  BackgroundProgram process_;
};
