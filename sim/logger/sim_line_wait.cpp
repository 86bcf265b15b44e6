// The emulator's wait on its line (see sim_line_wait.h).
#include "sim/logger/sim_line_wait.h"

#include <errno.h>
#include <poll.h>
#include <unistd.h>

#include "sim/logger/sim_clock.h"

bool sim_line_wait(int line, uint64_t next_us, bool watch_stdin, const SimLineReceiver& receive) {
  int timeout_ms = 100;
  if (next_us != UINT64_MAX) {
    const uint64_t t = sim_now_us();
    // Rounds up to whole milliseconds: 1500 us waits 2 ms. Rounding down would wake the loop
    // before the event is due. An event already past gives 0, a plain check.
    const uint64_t wait = next_us > t ? (next_us - t + 999) / 1000 : 0;
    if (wait < uint64_t(timeout_ms)) timeout_ms = int(wait);
  }
  // poll() ignores a negative descriptor, which is how standard input is left out.
  struct pollfd fds[2] = {{line, POLLIN, 0}, {watch_stdin ? 0 : -1, POLLIN, 0}};
  if (poll(fds, 2, timeout_ms) < 0) return true;
  uint8_t buffer[4096];
  if (fds[0].revents & POLLIN) {
    const ssize_t r = ::read(line, buffer, sizeof buffer);
    if (r > 0) receive(buffer, size_t(r), sim_now_us());
  } else if (fds[0].revents & (POLLHUP | POLLERR)) {
    // A real tty that went away; wait instead of spinning.
    poll(nullptr, 0, timeout_ms > 0 ? timeout_ms : 1);
  }
  if (watch_stdin && (fds[1].revents & (POLLIN | POLLHUP))) {
    const ssize_t r = ::read(0, buffer, sizeof buffer);
    // Bytes typed on standard input are discarded; only its end or a real error matters.
    if (r == 0 || (r < 0 && errno != EINTR && errno != EAGAIN)) return false;
  }
  return true;
}
