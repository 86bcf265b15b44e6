#include "runtime/console_keys.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// The key source keeps process-wide state from its first poll, so every
// case runs in a child process with its own standard input. The child
// reports through its exit status: 0 when all checks held.
int run_child(int stdin_fd, int (*body)()) {
  pid_t pid = fork();
  if (pid == 0) {
    dup2(stdin_fd, STDIN_FILENO);
    _exit(body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int read_piped_keys() {
  const KeySource& keys = terminal_key_source();
  int code = 0;
  if (!keys.poll(&code) || code != 'y') return 1;
  if (!keys.poll(&code) || code != 13) return 2;  // line feed is RETURN
  if (!keys.poll(&code) || code != 27) return 3;
  if (keys.exhausted()) return 4;
  if (keys.poll(&code)) return 5;   // end of input: no key ...
  if (!keys.exhausted()) return 6;  // ... and no key will ever come
  if (keys.poll(&code)) return 7;
  return 0;
}

// A wait that looks only for ESC leaves a piped answer for its question.
int take_esc_from_pipe() {
  const KeySource& keys = terminal_key_source();
  int code = 0;
  if (keys.take_esc()) return 1;
  if (keys.take_esc()) return 2;  // 'y' stays, also when asked again
  if (keys.exhausted()) return 3;
  // A pipe's answer stays readable: waits must not sleep on it.
  if (keys.wait_fd() != -1) return 8;
  if (!keys.poll(&code) || code != 'y') return 4;
  if (!keys.take_esc()) return 5;
  if (keys.take_esc()) return 6;  // the end: nothing more
  return keys.exhausted() ? 0 : 7;
}

TEST(TerminalKeys, EscWaitsLeavePipedAnswersInPlace) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], "y\x1b", 2), 2);
  close(fds[1]);
  EXPECT_EQ(run_child(fds[0], take_esc_from_pipe), 0);
  close(fds[0]);
}

TEST(TerminalKeys, PipedBytesAreKeysUntilTheEnd) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], "y\n\x1b", 3), 3);
  close(fds[1]);
  EXPECT_EQ(run_child(fds[0], read_piped_keys), 0);
  close(fds[0]);
}

int read_empty_input() {
  int code = 0;
  if (terminal_key_source().poll(&code)) return 1;
  // Nothing to sleep on: no key can come.
  if (terminal_key_source().wait_fd() != -1) return 3;
  return terminal_key_source().exhausted() ? 0 : 2;
}

TEST(TerminalKeys, NullDeviceAndClosedInputAreExhausted) {
  int null_fd = open("/dev/null", O_RDONLY);
  EXPECT_EQ(run_child(null_fd, read_empty_input), 0);
  close(null_fd);

  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[1]);
  EXPECT_EQ(run_child(fds[0], read_empty_input), 0);
  close(fds[0]);
}

// A pseudo-terminal pair: the slave side is the terminal a child reads.
void open_terminal(int* master, int* slave) {
  *master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(*master, 0);
  ASSERT_EQ(grantpt(*master), 0);
  ASSERT_EQ(unlockpt(*master), 0);
  *slave = open(ptsname(*master), O_RDWR | O_NOCTTY);
  ASSERT_GE(*slave, 0);
}

// Terminal cases: the child polls (which switches the terminal to raw
// input), checks the switch, then leaves in one of the ways below.
enum class Exit { normal, error, sigint, sigterm, sighup };
Exit g_exit;

int poll_then_leave() {
  setsid();
  int code = 0;
  terminal_key_source().poll(&code);  // nothing typed: no key, no block
  struct termios now;
  if (tcgetattr(STDIN_FILENO, &now) != 0) return 90;
  if (now.c_lflag & (ICANON | ECHO)) return 91;
  if (terminal_key_source().exhausted()) return 92;
  switch (g_exit) {
    case Exit::normal: exit(0);
    case Exit::error: exit(1);
    case Exit::sigint: raise(SIGINT); break;
    case Exit::sigterm: raise(SIGTERM); break;
    case Exit::sighup: raise(SIGHUP); break;
  }
  return 93;  // the signal did not end the process
}

TEST(TerminalKeys, TerminalIsRestoredOnEveryWayOut) {
  struct Case {
    Exit exit;
    int status;
  } cases[] = {
      {Exit::normal, 0},
      {Exit::error, 1},
      {Exit::sigint, 128 + SIGINT},
      {Exit::sigterm, 128 + SIGTERM},
      {Exit::sighup, 128 + SIGHUP},
  };
  for (const Case& c : cases) {
    int master = -1;
    int slave = -1;
    ASSERT_NO_FATAL_FAILURE(open_terminal(&master, &slave));
    struct termios before;
    ASSERT_EQ(tcgetattr(slave, &before), 0);
    ASSERT_TRUE(before.c_lflag & ECHO);

    g_exit = c.exit;
    EXPECT_EQ(run_child(slave, poll_then_leave), c.status) << int(c.exit);
    struct termios after;
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_EQ(after.c_lflag & (ICANON | ECHO), before.c_lflag & (ICANON | ECHO)) << int(c.exit);
    close(slave);
    close(master);
  }
}

int typed_key() {
  int code = 0;
  // Waits sleep on the terminal until a key comes.
  if (terminal_key_source().wait_fd() != STDIN_FILENO) return 3;
  // Keys typed on the terminal arrive without a line end and without echo.
  for (int i = 0; i < 200; ++i) {
    if (terminal_key_source().poll(&code)) return code == 'k' ? 0 : 1;
    usleep(5000);
  }
  return 2;
}

// Starts `body` in a child whose standard input is the terminal `slave`,
// and returns once the child's first poll has switched it to raw input.
pid_t start_on_terminal(int slave, int (*body)()) {
  pid_t pid = fork();
  if (pid == 0) {
    dup2(slave, STDIN_FILENO);
    int code = 0;
    terminal_key_source().poll(&code);  // switches to raw input
    _exit(body());
  }
  struct termios t;
  for (int i = 0; i < 400; ++i) {
    if (tcgetattr(slave, &t) == 0 && !(t.c_lflag & ECHO)) break;
    usleep(5000);
  }
  return pid;
}

int exit_status_of(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(TerminalKeys, TypedKeyArrivesWithoutEcho) {
  int master = -1;
  int slave = -1;
  ASSERT_NO_FATAL_FAILURE(open_terminal(&master, &slave));
  pid_t pid = start_on_terminal(slave, typed_key);
  ASSERT_EQ(write(master, "k", 1), 1);
  EXPECT_EQ(exit_status_of(pid), 0);
  // Nothing was echoed back to the terminal's output.
  fcntl(master, F_SETFL, O_NONBLOCK);
  char echo[16];
  EXPECT_LE(read(master, echo, sizeof echo), 0);
  close(slave);
  close(master);
}

// Typed at a terminal during a wait, a key that is no ESC is dropped: the
// wait takes the ESC typed after it (a kept 'k' would stand before the ESC
// for good), and nothing is left for a later poll. Only the wait's own
// polls run until then, so the test does not depend on when the keys
// arrive; the bound only ends a failing run.
int esc_after_a_typed_key() {
  const KeySource& keys = terminal_key_source();
  for (int i = 0; i < 2000; ++i) {
    if (keys.take_esc()) {
      int code = 0;
      return keys.poll(&code) ? 1 : 0;
    }
    usleep(5000);
  }
  return 2;
}

TEST(TerminalKeys, KeysTypedDuringAWaitAreDropped) {
  int master = -1;
  int slave = -1;
  ASSERT_NO_FATAL_FAILURE(open_terminal(&master, &slave));
  pid_t pid = start_on_terminal(slave, esc_after_a_typed_key);
  ASSERT_EQ(write(master, "k", 1), 1);
  usleep(50000);
  ASSERT_EQ(write(master, "\x1b", 1), 1);
  EXPECT_EQ(exit_status_of(pid), 0);
  close(slave);
  close(master);
}

}  // namespace
