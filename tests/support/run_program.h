// Runs a built program as a real process for end-to-end tests, in the
// foreground: feeds its standard input, collects its output, and waits for
// its end (a BackgroundProgram underneath).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tests/support/background_program.h"

// Keys to type once standard output shows a text (a program that asks).
struct KeyCue {
  std::string after;  // text on standard output that asks for the keys
  std::string keys;
};

// The program, its arguments, environment and folder (ProgramStart), and:
struct ProgramRun : ProgramStart {
  std::string stdin_data;    // fed to standard input (what fits before the start)
  std::vector<KeyCue> cues;  // then each cue's keys once its text shows (after
                             // the previous cue's); standard input is closed
                             // after the last cue, or after stdin_data without cues
  bool stdin_null = false;   // standard input from /dev/null instead
  int timeout_ms = 60000;    // the child is killed past this
};

struct ProgramResult {
  int exit_code = -1;  // -1 when killed or not started
  bool timed_out = false;
  std::string out;  // standard output
  std::string err;  // standard error
};

ProgramResult run_program(const ProgramRun& run);

// Path of a built program in the build's bin folder ("harvest", "primer", ...).
std::string program_path(const std::string& name);
// Path of a file below the source tree.
std::string source_path(const std::string& relative);
