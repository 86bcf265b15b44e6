// For tests: qx-logger-sim in recording mode as a separate process, on a
// pseudo-terminal reachable as <folder>/com1, its standard error in
// <folder>/sim.err. stop() ends it as a user would (SIGTERM) and returns its
// exit status; the destructor stops it too.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/run_program.h"

extern char** environ;

class RecordingSim {
 public:
  RecordingSim(const std::string& folder, const std::string& image, std::vector<std::string> extra = {})
      : link_(folder + "/com1"), err_(folder + "/sim.err") {
    std::vector<std::string> args = {program_path("qx-logger-sim"), "--card", image, "--link", link_, "--record"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // Ready once the link exists (it is made complete in one step), or gone.
    for (int i = 0; i < 500 && pid_ > 0 && !running(); ++i) {
      int status;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        pid_ = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~RecordingSim() { stop(); }
  RecordingSim(const RecordingSim&) = delete;
  RecordingSim& operator=(const RecordingSim&) = delete;

  bool running() const {
    struct stat st;
    return pid_ > 0 && lstat(link_.c_str(), &st) == 0;
  }
  const std::string& link() const { return link_; }
  const std::string& err_path() const { return err_; }

  // Exit status, or -1 when it did not end by itself after SIGTERM.
  int stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status;
      waitpid(pid_, &status, 0);
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      pid_ = -1;
    }
    return status_;
  }

 private:
  std::string link_;
  std::string err_;
  pid_t pid_ = -1;
  int status_ = -1;
};
