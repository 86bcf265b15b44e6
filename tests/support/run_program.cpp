#include "tests/support/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace {

long long now_ms() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

}  // namespace

std::string program_path(const std::string& name) { return std::string(QX_BIN_DIR) + "/" + name; }
std::string source_path(const std::string& relative) { return std::string(QX_SOURCE_DIR) + "/" + relative; }

ProgramResult run_program(const ProgramRun& run) {
  ProgramResult result;
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) return result;

  signal(SIGPIPE, SIG_IGN);
  // What fits into the pipe is there before the program starts, so that it
  // cannot look for keys before they have arrived.
  size_t written = 0;
  fcntl(in_pipe[1], F_SETFL, O_NONBLOCK);
  if (!run.stdin_null) {
    ssize_t w = write(in_pipe[1], run.stdin_data.data(), run.stdin_data.size());
    if (w > 0) written = size_t(w);
  }

  pid_t pid = fork();
  if (pid < 0) return result;
  if (pid == 0) {
    // Child: its own process group, so a kill takes its children along.
    setpgid(0, 0);
    if (run.stdin_null) {
      int fd = open("/dev/null", O_RDONLY);
      dup2(fd, 0);
    } else {
      dup2(in_pipe[0], 0);
    }
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    if (!run.cwd.empty() && chdir(run.cwd.c_str()) != 0) _exit(126);
    for (const auto& name : run.unset_env) unsetenv(name.c_str());
    for (const auto& [name, value] : run.env) setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> argv;
    for (const auto& a : run.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }

  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);

  int in_fd = in_pipe[1];
  size_t next_cue = 0, cue_from = 0;
  const bool typing = !run.stdin_null && !run.cues.empty();
  if (!typing && (run.stdin_null || written >= run.stdin_data.size())) {
    close(in_fd);
    in_fd = -1;
  }
  int out_fd = out_pipe[0], err_fd = err_pipe[0];
  long long deadline = now_ms() + run.timeout_ms;

  while (out_fd >= 0 || err_fd >= 0) {
    long long left = deadline - now_ms();
    if (left <= 0) {
      result.timed_out = true;
      kill(-pid, SIGKILL);
      break;
    }
    pollfd fds[3];
    int n = 0;
    if (out_fd >= 0) fds[n++] = {out_fd, POLLIN, 0};
    if (err_fd >= 0) fds[n++] = {err_fd, POLLIN, 0};
    if (in_fd >= 0 && written < run.stdin_data.size()) fds[n++] = {in_fd, POLLOUT, 0};
    if (poll(fds, nfds_t(n), int(left > 100 ? 100 : left)) < 0 && errno != EINTR) break;
    for (int i = 0; i < n; ++i) {
      if (!fds[i].revents) continue;
      int fd = fds[i].fd;
      if (fd == in_fd) {
        ssize_t w = write(in_fd, run.stdin_data.data() + written, run.stdin_data.size() - written);
        if (w > 0) written += size_t(w);
        if (w < 0 && errno != EAGAIN) written = run.stdin_data.size();
        if (written >= run.stdin_data.size() && !typing) {
          close(in_fd);
          in_fd = -1;
        }
        continue;
      }
      char buf[65536];
      ssize_t r = read(fd, buf, sizeof buf);
      if (r > 0) {
        (fd == out_fd ? result.out : result.err).append(buf, size_t(r));
      } else if (r == 0 || errno != EINTR) {
        close(fd);
        (fd == out_fd ? out_fd : err_fd) = -1;
      }
    }
    // The next cue's keys, once its text has shown.
    while (typing && in_fd >= 0 && written >= run.stdin_data.size() && next_cue < run.cues.size()) {
      const KeyCue& cue = run.cues[next_cue];
      const size_t at = result.out.find(cue.after, cue_from);
      if (at == std::string::npos) break;
      if (write(in_fd, cue.keys.data(), cue.keys.size()) < 0) break;
      cue_from = at + cue.after.size();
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
  if (!result.timed_out) {
    // Output is closed; the child may still be ending.
    while (true) {
      pid_t w = waitpid(pid, &status, WNOHANG);
      if (w == pid) break;
      if (now_ms() > deadline) {
        result.timed_out = true;
        kill(-pid, SIGKILL);
        waitpid(pid, &status, 0);
        return result;
      }
      usleep(2000);
    }
  } else {
    waitpid(pid, &status, 0);
    return result;
  }
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  return result;
}
