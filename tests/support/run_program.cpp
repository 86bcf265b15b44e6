/*
 * Runs a child to its end from a single thread: one poll() loop feeds its input and drains its
 * output in turn, so neither side blocks on a full pipe. The loop lasts until the output closes or
 * the deadline passes. Cues are typed only after all of stdin_data is written. The exit status is
 * collected last, within the same deadline.
 */
#include "tests/support/run_program.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

std::string program_path(const std::string& name) { return std::string(QX_BIN_DIR) + "/" + name; }
std::string source_path(const std::string& relative) { return std::string(QX_SOURCE_DIR) + "/" + relative; }

ProgramResult run_program(const ProgramRun& run) {
  ProgramResult result;
  BackgroundProgram child;
  ChildStreams streams;
  streams.input_pipe = !run.stdin_null;
  // What fits into the pipe is there before the program starts, so that it
  // cannot look for keys before they have arrived.
  streams.input = run.stdin_data;
  streams.output_pipe = true;
  if (!child.start(run, streams)) return result;

  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(run.timeout_ms);
  auto ms_left = [&deadline] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  };
  const std::string& input = run.stdin_data;
  size_t written = child.input_written();
  size_t next_cue = 0, cue_from = 0;
  const bool typing = !run.stdin_null && !run.cues.empty();
  if (!typing && written >= input.size()) child.close_input();

  while (child.output_fd() >= 0) {
    const long long left = ms_left();
    if (left <= 0) {
      result.timed_out = true;
      break;
    }
    pollfd fds[2];
    nfds_t n = 0;
    fds[n++] = {child.output_fd(), POLLIN, 0};
    const bool feeding = child.input_fd() >= 0 && written < input.size();
    if (feeding) fds[n++] = {child.input_fd(), POLLOUT, 0};
    // Waits in slices of at most 100 ms, and an interrupted wait just goes round again to the
    // deadline check.
    if (poll(fds, n, int(left > 100 ? 100 : left)) < 0 && errno != EINTR) break;
    if (feeding && fds[1].revents) {
      const ssize_t w = write(child.input_fd(), input.data() + written, input.size() - written);
      if (w > 0) written += size_t(w);
      // An error other than a full pipe counts the rest as written, which ends the feeding while
      // output is still collected.
      if (w < 0 && errno != EAGAIN) written = input.size();
      if (written >= input.size() && !typing) child.close_input();
    }
    if (fds[0].revents) {
      char buf[65536];
      const ssize_t r = read(child.output_fd(), buf, sizeof buf);
      if (r > 0) {
        result.out.append(buf, size_t(r));
      } else if (r == 0 || errno != EINTR) {
        child.close_output();
      }
    }
    // The next cue's keys, once its text has shown.
    while (typing && child.input_fd() >= 0 && written >= input.size() && next_cue < run.cues.size()) {
      const KeyCue& cue = run.cues[next_cue];
      const size_t at = result.out.find(cue.after, cue_from);
      if (at == std::string::npos) break;
      if (write(child.input_fd(), cue.keys.data(), cue.keys.size()) < 0) break;
      // The next search starts behind this match, so a repeated prompt needs a new showing: with
      // two cues for "Key? ", the first matches at 0 and the second is looked for from 5.
      cue_from = at + cue.after.size();
      if (++next_cue == run.cues.size()) child.close_input();
    }
  }
  child.close_input();
  child.close_output();

  // Output is closed; the child may still be ending.
  const long long left = ms_left();
  // A child that closed its output but runs on past the deadline is also timed out and killed;
  // exit_code then stays -1.
  if (result.timed_out || !child.wait(left > 0 ? int(left) : 0)) {
    result.timed_out = true;
    child.kill();
  } else {
    result.exit_code = child.exit_status();
  }
  result.err = child.error_output();
  return result;
}
