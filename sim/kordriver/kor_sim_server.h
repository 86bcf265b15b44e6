// Serves the emulated driver on its device socket until SIGTERM, SIGINT or
// the end of the parent process.
#pragma once

#include <string>

#include "sim/kordriver/kor_sim.h"

// The socket path of the configured device (folder + lower-case name).
std::string kor_sim_socket_path(const KorSimConfig& config);

// Listens (no access for group or others: only this user may reach the card), writes
// "ready <path>\n" to standard output, answers requests until told to end,
// then removes the socket. Returns the exit status.
int kor_sim_serve(KorSim* sim);
