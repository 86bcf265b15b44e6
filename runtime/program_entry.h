// Pieces shared by the entries of the console programs.
#pragma once

// True when any of argv[1..argc-1] is a help word ("help", "/?", "-?", "/h",
// "-h" or "--help", letters in any case).
bool help_requested(int argc, char** argv);

// True when any argument is "--version".
bool version_requested(int argc, char** argv);

// Writes "%s V%X.%02X %s\n" (name, major, minor, notice) as plain output.
void print_banner(const char* name, unsigned major, unsigned minor);

// The notice that ends every banner line.
extern const char kBannerNotice[];
