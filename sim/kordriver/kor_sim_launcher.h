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

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

class KorSimProcess {
 public:
  KorSimProcess() = default;
  KorSimProcess(const KorSimProcess&) = delete;
  KorSimProcess& operator=(const KorSimProcess&) = delete;
  ~KorSimProcess() { stop(); }

  // False when the emulator could not be started or did not get ready
  // within the time-out; its standard error is then in error().
  bool start(const std::string& program, const std::vector<std::string>& args, int timeout_ms = 5000) {
    stop();
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0) return false;
    if (pipe2(err, O_CLOEXEC) != 0) {
      close(out[0]);
      close(out[1]);
      return false;
    }
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], 1);
      dup2(err[1], 2);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(out[1]);
    close(err[1]);
    error_.clear();
    std::string line;
    bool ready = false;
    if (pid_ > 0) {
      pollfd fds{out[0], POLLIN, 0};
      while (!ready && poll(&fds, 1, timeout_ms) > 0) {
        char c;
        if (read(out[0], &c, 1) != 1) break;
        if (c == '\n') {
          ready = line.rfind("ready ", 0) == 0;
          if (ready) socket_ = line.substr(6);
          line.clear();
        } else {
          line += c;
        }
      }
    }
    close(out[0]);
    if (!ready) {
      stop();
      char buffer[4096];
      ssize_t n;
      while ((n = read(err[0], buffer, sizeof buffer)) > 0) error_.append(buffer, size_t(n));
    }
    close(err[0]);
    return ready;
  }

  void stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
    pid_ = -1;
  }

  const std::string& socket_path() const { return socket_; }
  const std::string& error() const { return error_; }

 private:
  pid_t pid_ = -1;
  std::string socket_;
  std::string error_;
};
