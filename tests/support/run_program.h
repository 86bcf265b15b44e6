// Runs a built program as a real process for end-to-end tests.
#pragma once

#include <string>
#include <utility>
#include <vector>

// Keys to type once standard output shows a text (a program that asks).
struct KeyCue {
  std::string after;  // text on standard output that asks for the keys
  std::string keys;
};

struct ProgramRun {
  std::vector<std::string> args;             // args[0] is the program path
  std::vector<std::pair<std::string, std::string>> env;  // added to the environment
  std::vector<std::string> unset_env;        // removed from the environment
  std::string cwd;                           // empty: the test's folder
  std::string stdin_data;                    // fed to standard input (what fits before the start)
  std::vector<KeyCue> cues;                  // then each cue's keys once its text shows (after
                                             // the previous cue's); standard input is closed
                                             // after the last cue, or after stdin_data without cues
  bool stdin_null = false;                   // standard input from /dev/null instead
  int timeout_ms = 60000;                    // the child is killed past this
};

struct ProgramResult {
  int exit_code = -1;   // -1 when killed or not started
  bool timed_out = false;
  std::string out;      // standard output
  std::string err;      // standard error
};

ProgramResult run_program(const ProgramRun& run);

// Path of a built program in the build's bin folder ("harvest", "primer", ...).
std::string program_path(const std::string& name);
// Path of a file below the source tree.
std::string source_path(const std::string& relative);
