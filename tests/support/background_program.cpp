/*
 * Runs a child through posix_spawn in a process group of its own, follows it with waitpid and ends
 * it with signals to that group. start() connects the streams first, then spawns and closes the
 * child's ends on this side. From then on ended_ stays false until reap() collects the status, and
 * the waiting and stopping methods go through reap(), so a collected pid is not signalled again.
 * Kept output files remain open after the program ends and can be read until the next start() or
 * the destructor.
 */
#include "tests/support/background_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Clamped to 0 because poll() takes a negative timeout as no limit at all. A remainder below one
// millisecond also gives 0.
int ms_until(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? int(left) : 0;
}

// The -1 makes a second call harmless: close_all() after close_input() cannot close a number that
// another file has been given meanwhile.
void close_fd(int* fd) {
  if (*fd >= 0) close(*fd);
  *fd = -1;
}

// The test's environment with `unset_env` removed and `env` set.
std::vector<std::string> child_environment(const ProgramStart& program) {
  std::vector<std::string> entries;
  for (char** e = environ; *e != nullptr; ++e) entries.push_back(*e);
  // The name must be followed by "=", so removing QX_COM leaves QX_COM1_DEVICE=... in place.
  auto remove = [&entries](const std::string& name) {
    std::erase_if(entries, [&name](const std::string& entry) {
      return entry.compare(0, name.size(), name) == 0 && entry.size() > name.size() && entry[name.size()] == '=';
    });
  };
  for (const std::string& name : program.unset_env) remove(name);
  for (const auto& [name, value] : program.env) {
    remove(name);
    entries.push_back(name + "=" + value);
  }
  return entries;
}

// The result points into `texts`, which must outlive it and stay unchanged; the closing null ends
// the list for posix_spawn().
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> result;
  for (std::string& text : texts) result.push_back(text.data());
  result.push_back(nullptr);
  return result;
}

// An unnamed file in $TMPDIR (or /tmp), for a kept stream.
int unnamed_file() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/qxchild.XXXXXX";
  const int fd = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd >= 0) unlink(pattern.c_str());
  return fd;
}

// Reads with pread() at its own offset: the child's descriptor is a duplicate that shares the file
// position, so a plain read() would move the place where the child writes next.
std::string read_whole(int fd) {
  std::string text;
  if (fd < 0) return text;
  char buffer[65536];
  off_t at = 0;
  for (;;) {
    const ssize_t n = pread(fd, buffer, sizeof buffer, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, size_t(n));
    at += n;
  }
  return text;
}

}  // namespace

BackgroundProgram::~BackgroundProgram() {
  stop();
  close_all();
}

bool BackgroundProgram::start(const ProgramStart& program, const ChildStreams& streams) {
  stop();
  close_all();
  exit_status_ = -1;
  end_signal_ = 0;
  // A write to the pipe of a program that has ended fails with EPIPE instead
  // of ending the test.
  signal(SIGPIPE, SIG_IGN);
  if (program.args.empty()) return false;

  // The child's ends of its standard streams, closed here once it runs.
  int child[3] = {-1, -1, -1};
  auto close_child_ends = [&child] {
    for (int& fd : child) close_fd(&fd);
  };
  bool ready = true;
  if (streams.input_pipe) {
    int fds[2];
    ready = pipe2(fds, O_CLOEXEC) == 0;
    if (ready) {
      child[0] = fds[0];
      input_ = fds[1];
      // Nothing reads the pipe before the spawn, so a blocking write of more than it holds would
      // never return. Non-blocking, it takes what fits and input_written_ records how much.
      fcntl(input_, F_SETFL, O_NONBLOCK);
      const ssize_t n = streams.input.empty() ? 0 : write(input_, streams.input.data(), streams.input.size());
      input_written_ = n > 0 ? size_t(n) : 0;
    }
  } else {
    child[0] = open("/dev/null", O_RDONLY | O_CLOEXEC);
  }
  if (streams.output_pipe) {
    int fds[2];
    if (ready && pipe2(fds, O_CLOEXEC) == 0) {
      output_ = fds[0];
      child[1] = fds[1];
    }
  } else {
    kept_output_ = unnamed_file();
    // The child gets a duplicate, so that closing its end after the spawn leaves this object's
    // descriptor open for output().
    if (kept_output_ >= 0) child[1] = fcntl(kept_output_, F_DUPFD_CLOEXEC, 0);
  }
  kept_error_ = streams.error_file.empty()
                    ? unnamed_file()
                    : open(streams.error_file.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (kept_error_ >= 0) child[2] = fcntl(kept_error_, F_DUPFD_CLOEXEC, 0);
  if (!ready || child[0] < 0 || child[1] < 0 || child[2] < 0) {
    close_child_ends();
    close_all();
    return false;
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // dup2 drops close-on-exec from the copies at 0, 1 and 2; the descriptors they come from close
  // at the exec.
  for (int i = 0; i < 3; ++i) posix_spawn_file_actions_adddup2(&actions, child[i], i);
  if (!program.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, program.cwd.c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // Group 0 means a new group numbered like the child's pid, which is why stop() and kill() can
  // signal -pid_.
  posix_spawnattr_setpgroup(&attributes, 0);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);  // the program gets the usual SIGPIPE, not the test's
  // The signal mask survives an exec, so without this a SIGTERM blocked in the calling thread
  // would stay blocked in the program.
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<std::string> args = program.args;
  std::vector<std::string> environment = child_environment(program);
  std::vector<char*> argv = pointers(args);
  std::vector<char*> envp = pointers(environment);
  const int result = posix_spawn(&pid_, argv[0], &actions, &attributes, argv.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  // While this side held the write end of the output pipe, read_output_line() would never see its
  // end.
  close_child_ends();
  if (result != 0) {
    pid_ = -1;
    close_all();
    return false;
  }
  ended_ = false;
  return true;
}

// The check of ended_ comes first because waitpid() with a pid_ of -1 would collect any child of
// the test. A waitpid() error counts as ended with status -1, so waiting loops finish. After
// exit(3) the status is 3 and the signal 0; after SIGKILL they are -1 and 9.
bool BackgroundProgram::reap(bool block) {
  if (ended_) return true;
  int status = 0;
  pid_t got;
  do {
    got = waitpid(pid_, &status, block ? 0 : WNOHANG);
  } while (got < 0 && errno == EINTR);
  if (got == 0) return false;
  ended_ = true;
  exit_status_ = got == pid_ && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  end_signal_ = got == pid_ && WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return true;
}

void BackgroundProgram::send_signal(int sig) {
  if (!ended_) ::kill(pid_, sig);
}

bool BackgroundProgram::running() { return !reap(false); }

// The condition never holds, so only the program's end or the deadline stops the wait; ended_ then
// tells which.
bool BackgroundProgram::wait(int timeout_ms) {
  wait_until([] { return false; }, timeout_ms);
  return ended_;
}

// `ready` is asked before the program's end and the deadline are checked, so it runs at least
// once, even with a timeout of 0. A slow `ready` can overrun the deadline, as it is not
// interrupted.
bool BackgroundProgram::wait_until(const std::function<bool()>& ready, int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    if (ready()) return true;
    if (reap(false)) return false;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// For a program that has already ended no signal is sent and the stored status is returned.
int BackgroundProgram::stop(int grace_ms) {
  if (!ended_) {
    ::kill(-pid_, SIGTERM);
    if (!wait(grace_ms)) kill();
  }
  return exit_status_;
}

void BackgroundProgram::kill() {
  if (ended_) return;
  ::kill(-pid_, SIGKILL);
  // SIGKILL cannot be caught or ignored, so the wait may block; it also leaves no zombie.
  reap(true);
}

void BackgroundProgram::close_input() { close_fd(&input_); }

// Looks in output_pending_ before polling, since one read can bring several lines: "a\nbc" returns
// "a" and keeps "bc" until its line end arrives. An interrupted poll() goes round again with only
// the time left.
bool BackgroundProgram::read_output_line(std::string* line, int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (output_ >= 0) {
    const size_t end = output_pending_.find('\n');
    if (end != std::string::npos) {
      *line = output_pending_.substr(0, end);
      output_pending_.erase(0, end + 1);
      return true;
    }
    pollfd p{output_, POLLIN, 0};
    const int n = poll(&p, 1, ms_until(deadline));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    char buffer[4096];
    const ssize_t got = read(output_, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    output_pending_.append(buffer, size_t(got));
  }
  return false;
}

void BackgroundProgram::close_output() { close_fd(&output_); }

std::string BackgroundProgram::output() const { return read_whole(kept_output_); }

std::string BackgroundProgram::error_output() const { return read_whole(kept_error_); }

void BackgroundProgram::close_all() {
  close_fd(&input_);
  close_fd(&output_);
  close_fd(&kept_output_);
  close_fd(&kept_error_);
  input_written_ = 0;
  output_pending_.clear();
}
