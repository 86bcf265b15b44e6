// Creating the reading operation's output files.
#pragma once

#include "harvest/output_stream.h"

// Opens `path` for writing, creating or truncating it; text and binary
// files alike get their bytes unchanged (lines end with LF). With
// `prompt` 1 an existing file is first confirmed with the question
// "WARNING: file %s exists. Overwrite (y/n)? "; N (or a key source that has
// run dry) gives "user abort". Returns nullptr after reporting a failure:
// "creating output file %s", then "%s: %s" with the path and the system's
// reason. Close the stream with close_output_file().
OutputStream* create_output_file(const char* path);

// Closes a file of create_output_file(); false when bytes could not be
// written, with the errno of the first failure in *error when given.
bool close_output_file(OutputStream* file, int* error = nullptr);
