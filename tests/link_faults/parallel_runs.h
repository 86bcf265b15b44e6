// For tests: runs several programs at the same time, each in its own
// folder, and waits for all of them. A faulty link spends most of its time
// waiting out time-outs, so independent runs side by side cost the wall
// time of the slowest one instead of the sum.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

extern char** environ;

// One run: the program's arguments (args[0] its path), its folder, and
// what it changes in the environment. Standard input is /dev/null.
struct ParallelRun {
  std::vector<std::string> args;
  std::string cwd;
  std::vector<std::pair<std::string, std::string>> env;
  std::vector<std::string> unset_env;
};

inline long long parallel_now_ms() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

// Starts every run, waits at most timeout_ms for all, kills what is left
// (exit_code -1, timed_out). Standard output and error land in the run's
// folder as ".out" and ".err" and come back in the results.
inline std::vector<ProgramResult> run_in_parallel(const std::vector<ParallelRun>& runs, int timeout_ms) {
  std::vector<ProgramResult> results(runs.size());
  std::vector<pid_t> pids(runs.size(), -1);
  for (size_t i = 0; i < runs.size(); ++i) {
    const ParallelRun& run = runs[i];
    std::vector<std::string> env_text;
    for (char** e = environ; *e != nullptr; ++e) {
      std::string entry = *e;
      std::string name = entry.substr(0, entry.find('='));
      bool dropped = false;
      for (const std::string& n : run.unset_env) dropped = dropped || n == name;
      for (const auto& [n, v] : run.env) dropped = dropped || n == name;
      if (!dropped) env_text.push_back(entry);
    }
    for (const auto& [n, v] : run.env) env_text.push_back(n + "=" + v);
    std::vector<char*> envp, argv;
    for (std::string& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = run.args;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, run.cwd.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, ".out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, ".err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (posix_spawn(&pids[i], argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pids[i] = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  const long long deadline = parallel_now_ms() + timeout_ms;
  size_t left = 0;
  for (pid_t pid : pids) left += pid > 0 ? 1 : 0;
  while (left > 0) {
    for (size_t i = 0; i < runs.size(); ++i) {
      if (pids[i] <= 0) continue;
      int status = 0;
      if (waitpid(pids[i], &status, WNOHANG) == pids[i]) {
        results[i].exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        pids[i] = -1;
        --left;
      } else if (parallel_now_ms() > deadline) {
        kill(pids[i], SIGKILL);
        waitpid(pids[i], &status, 0);
        results[i].timed_out = true;
        pids[i] = -1;
        --left;
      }
    }
    if (left > 0) usleep(20000);
  }
  for (size_t i = 0; i < runs.size(); ++i) {
    results[i].out = read_file(runs[i].cwd + "/.out");
    results[i].err = read_file(runs[i].cwd + "/.err");
  }
  return results;
}
