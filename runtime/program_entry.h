// Pieces shared by the entries of the card operations (primer, harvest).
#pragma once

#include <cstddef>

#include "runtime/options.h"
#include "runtime/shown_name.h"

// True when any of argv[1..argc-1] is a help word ("help", "/?", "-?", "/h",
// "-h" or "--help", letters in any case).
bool help_requested(int argc, char** argv);

// True when any argument is "--version".
bool version_requested(int argc, char** argv);

// Writes "%s V%X.%02X %s\n" (name, major, minor, notice) as plain output.
void print_banner(const char* name, unsigned major, unsigned minor);

// The notice that ends every banner line.
extern const char kBannerNotice[];

// The piece of the help text that lists the options all operations take.
extern const char kCommonOptionsHelp[];

// Room for the refusal of an entry's outputs: two options and three names.
constexpr size_t kOutputRefusalMax = 3 * sizeof(ShownName) + 128;

// What the start of an entry needs to know of its program.
struct EntryProgram {
  const char* name;       // as the banner shows it: "HARVEST"
  unsigned major, minor;  // shown as V%X.%02X
  OptionSet options;      // the option names the program accepts
  void (*print_help)();
  // The check of the files the program writes, as the options name them:
  // true with the refusal's text (cut to `size`) when one may not be
  // written. nullptr: none.
  bool (*outputs_refused)(char* text, size_t size) = nullptr;
};

// The common start of an entry, in this order: banner; a help word shows the
// help and ends the entry with 0, "--version" ends it with 0; options, then
// the check of the outputs (a refusal is reported and ends the entry with 1
// before anything is opened for writing), then the log (a failure ends the
// entry with 1, reported by the failing step); the quiet flag cleared and
// "<name> V<major>.<minor>" logged. Returns -1 when the entry goes on, else
// the entry's result.
int start_entry(const EntryProgram& program, int argc, char** argv);
