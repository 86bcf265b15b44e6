// Starts qx-kor-sim as a separate process for a test and stops it again.
//
//   KorSimProcess sim;
//   ASSERT_TRUE(sim.start(path_of_qx_kor_sim, {"--dir", dir, "--device", "pellix97",
//                                               "--card", "0=" + image}));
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

#include <cstdlib>
#include <string>
#include <vector>

// bin/qx-kor-sim of this build: from $QX_TEST_BIN_DIR (set by CTest), else
// from the nearest folder above the test program that holds bin/qx-kor-sim.
inline std::string kor_sim_program() {
  const char* bin = std::getenv("QX_TEST_BIN_DIR");
  if (bin != nullptr && *bin != 0) return std::string(bin) + "/qx-kor-sim";
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string folder = n > 0 ? std::string(self, size_t(n)) : std::string();
  for (size_t slash; (slash = folder.find_last_of('/')) != std::string::npos && slash > 0;) {
    folder.erase(slash);
    std::string candidate = folder + "/bin/qx-kor-sim";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "qx-kor-sim";
}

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
