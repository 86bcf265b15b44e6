// For tests: qx-logger-sim as a separate process serving a card image over
// a pseudo-terminal reachable as <folder>/com1. It ends when the object is
// destroyed (SIGTERM), and by itself when the test process ends (its
// standard input is a pipe that this process holds).
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/run_program.h"

extern char** environ;

// The environment of a PC program that talks to the emulator in `folder`:
// COM1 is its link, with the shortest link times the programs accept (a
// failed attempt then costs about 100 ms). kUnsetLinkEnv goes from the
// environment, so that no setting of the caller's gets in.
inline std::vector<std::pair<std::string, std::string>> link_env(const std::string& folder) {
  return {{"QX_COM1_DEVICE", folder + "/com1"}, {"QX_BAUDRATE", "115200"}, {"QX_TSOHSTX", "100"},
          {"QX_TCMDACK", "100"},               {"QX_TCMDRSP", "500"},     {"QX_TBYTBYT", "100"}};
}
inline const std::vector<std::string> kUnsetLinkEnv = {"QX_COM", "QX_MAXRATE"};

class LoggerSim {
 public:
  LoggerSim(const std::string& folder, const std::string& image, std::vector<std::string> extra = {})
      : link_(folder + "/com1") {
    std::vector<std::string> args = {program_path("qx-logger-sim"), "--card", image, "--link", link_, "--watch-stdin"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[0]);
    stdin_ = fds[1];
    // Ready once the link exists (it is made complete in one step).
    for (int i = 0; i < 500 && pid_ > 0; ++i) {
      struct stat st;
      if (lstat(link_.c_str(), &st) == 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~LoggerSim() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status;
      waitpid(pid_, &status, 0);
    }
    if (stdin_ >= 0) close(stdin_);
  }
  LoggerSim(const LoggerSim&) = delete;
  LoggerSim& operator=(const LoggerSim&) = delete;

  bool running() const {
    struct stat st;
    return pid_ > 0 && lstat(link_.c_str(), &st) == 0;
  }
  const std::string& link() const { return link_; }
  pid_t pid() const { return pid_; }

 private:
  std::string link_;
  pid_t pid_ = -1;
  int stdin_ = -1;
};
