// For tests: runs several programs at the same time, each in its own
// folder, and waits for all of them. A faulty link spends most of its time
// waiting out time-outs, so independent runs side by side cost the wall
// time of the slowest one instead of the sum.
#pragma once

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "tests/support/background_program.h"
#include "tests/support/run_program.h"

// One run: the program's arguments (args[0] its path), its folder, and
// what it changes in the environment. Standard input is /dev/null.
using ParallelRun = ProgramStart;

// Starts every run, waits at most timeout_ms for all, kills what is left
// (exit_code -1, timed_out). Standard output and error come back in the
// results.
inline std::vector<ProgramResult> run_in_parallel(const std::vector<ParallelRun>& runs, int timeout_ms) {
  std::vector<BackgroundProgram> programs(runs.size());
  for (size_t i = 0; i < runs.size(); ++i) programs[i].start(runs[i]);
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  std::vector<ProgramResult> results(runs.size());
  for (size_t i = 0; i < runs.size(); ++i) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (programs[i].wait(int(std::max<long long>(left, 0)))) {
      results[i].exit_code = programs[i].exit_status();
    } else {
      programs[i].kill();
      results[i].timed_out = true;
    }
    results[i].out = programs[i].output();
    results[i].err = programs[i].error_output();
  }
  return results;
}
