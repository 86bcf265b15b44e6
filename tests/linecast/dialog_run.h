// Runs a program as a real process and plays the user at its keyboard:
// standard input holds `initial_input` before the program starts, and each
// cue's keys are written once standard output shows the cue's text (after
// the previous cue's). Standard input is closed after the last cue (at once
// without cues), so the program then sees the end of its input.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/run_program.h"

struct KeyCue {
  std::string after;  // text on standard output that asks for the keys
  std::string keys;
};

struct DialogRun {
  std::vector<std::string> args;  // args[0] is the program path
  std::vector<std::pair<std::string, std::string>> env;
  std::vector<std::string> unset_env;
  std::string cwd;
  std::string initial_input;
  std::vector<KeyCue> cues;
  int timeout_ms = 60000;
};

inline ProgramResult run_dialog(const DialogRun& run) {
  ProgramResult result;
  int in[2], out[2], err[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return result;
  signal(SIGPIPE, SIG_IGN);
  // Small enough for the pipe's buffer, so it is all there before the start.
  if (!run.initial_input.empty() &&
      write(in[1], run.initial_input.data(), run.initial_input.size()) != static_cast<ssize_t>(run.initial_input.size())) {
    return result;
  }
  pid_t pid = fork();
  if (pid < 0) return result;
  if (pid == 0) {
    setpgid(0, 0);
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    if (!run.cwd.empty() && chdir(run.cwd.c_str()) != 0) _exit(126);
    for (const auto& name : run.unset_env) unsetenv(name.c_str());
    for (const auto& [name, value] : run.env) setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> argv;
    for (const auto& a : run.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  int in_fd = in[1];
  size_t next_cue = 0, cue_from = 0;
  if (run.cues.empty()) {
    close(in_fd);
    in_fd = -1;
  }
  auto now_ms = [] {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
  };
  const long long deadline = now_ms() + run.timeout_ms;
  int out_fd = out[0], err_fd = err[0];
  while (out_fd >= 0 || err_fd >= 0) {
    const long long left = deadline - now_ms();
    if (left <= 0) {
      result.timed_out = true;
      kill(-pid, SIGKILL);
      break;
    }
    pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    if (poll(fds, 2, static_cast<int>(left < 100 ? left : 100)) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      int& fd = i == 0 ? out_fd : err_fd;
      if (fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[4096];
      ssize_t n = read(fd, buffer, sizeof buffer);
      if (n <= 0) {
        close(fd);
        fd = -1;
      } else {
        (i == 0 ? result.out : result.err).append(buffer, static_cast<size_t>(n));
      }
    }
    while (in_fd >= 0 && next_cue < run.cues.size()) {
      const size_t at = result.out.find(run.cues[next_cue].after, cue_from);
      if (at == std::string::npos) break;
      const std::string& keys = run.cues[next_cue].keys;
      if (write(in_fd, keys.data(), keys.size()) < 0) break;
      cue_from = at + run.cues[next_cue].after.size();
      if (++next_cue == run.cues.size()) {
        close(in_fd);
        in_fd = -1;
      }
    }
  }
  if (in_fd >= 0) close(in_fd);
  if (out_fd >= 0) close(out_fd);
  if (err_fd >= 0) close(err_fd);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!result.timed_out && WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  return result;
}
