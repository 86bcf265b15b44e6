// The firmware download tool: flasher [source [target]]
//
// Connects to the logger, shows its firmware version, asks for D, reads the
// source file (default "CARDHOST.FW", at most 15 characters of the first
// argument), makes sure the card in the logger has a master boot sector
// (formatting it otherwise), copies the source into the target file on the
// card (the second argument, else the source name), has the logger take the
// new firmware, waits 5 s and shows the new version. A first argument that
// is a help word shows a usage text, "--version" the banner alone; both
// before anything is opened.
//
// Returns the exit code: 0 when the new version, the usage or the banner
// has been shown, else 1. All output goes to standard output.
#pragma once

#include <cstdint>

int flasher_main(int argc, char** argv);

// True when `arg` asks for the usage text: "--help", "-h", "/?" or "help",
// letters in any case.
bool flasher_help_word(const char* arg);

// The source file name: at most the first 15 characters of `arg`, or
// "CARDHOST.FW" when `arg` is null. `name` has 16 bytes.
void flasher_source_name(const char* arg, char name[16]);
