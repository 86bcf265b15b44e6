// The driver emulator's command line: options to a KorSimConfig.
#pragma once

#include <string>

#include "sim/kordriver/kor_sim.h"

// The options, one a line, for --help and after a command-line error.
extern const char kKorSimUsage[];

// Parses the command line (argv[1..]) into *config, on top of what it holds.
// False with a message in *error: "unknown option <option>", "bad or missing
// value for <option>", or "bad device name" (empty, ".", "..", or holding a
// '/': the socket must stay in its folder).
bool kor_sim_parse(int argc, char** argv, KorSimConfig* config, std::string* error);
