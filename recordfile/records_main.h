// The console program qx-records: the overview, the checks, CSV, the
// stream's lines and a field of them, for scripts.
#pragma once

#include <cstdio>

// Runs qx-records with the arguments argv[1] .. argv[argc - 1]; output goes
// to `out`, messages to `err`. Returns the exit status: 0 done, 1 verify
// found bad records, 2 a usage error or a file that cannot be read.
int records_main(int argc, char** argv, FILE* out = stdout, FILE* err = stderr);
