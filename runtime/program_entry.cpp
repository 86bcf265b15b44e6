// Banner, help and version checks, and the start that the card operations'
// entries share.
#include "runtime/program_entry.h"

#include <strings.h>
#include <cstring>

#include "runtime/log.h"
#include "runtime/user_port.h"

const char kBannerNotice[] = "(c) Quorvex";

// The order given here decides conflicts: a later source replaces the value of an earlier one, so
// an argument wins over both files.
const char kCommonOptionsHelp[] =
    "Options may be given in an option file and/or as command line arguments.\n"
    "The program reads the options as follows:\n"
    "  (1) option file <exename>.ini in the directory where the EXE resides\n"
    "  (2) option file <exename>.ini in the current directory\n"
    "  (3) command line arguments (from left to right)\n"
    "\n"
    "OPTIONS:\n"
    "  driver=<driver name>     name of PC Card driver\n"
    "  slot=<slot number>       number of PC Card slot (normally 0)\n"
    "  cardsize=<cardsize>      number of sectors used (if zero, use all sectors)\n"
    "  prompt=<0|1>             show warning prompts\n"
    "  logfile=<filename>       name of logfile (NUL to suppress logfile)\n"
    "  optionfile=<filename>    name of file with additional options\n";

// The whole argument must match, so "help me" is no request and is later refused as an invalid
// option. The scan starts behind the program name and also ends at a null entry before argc.
bool help_requested(int argc, char** argv) {
  static const char* const kHelpWords[] = {"help", "/?", "-?", "/h", "-h", "--help"};
  for (int i = 1; i < argc && argv[i]; ++i) {
    for (const char* word : kHelpWords) {
      if (strcasecmp(argv[i], word) == 0) return true;
    }
  }
  return false;
}

// Unlike the help words this must match in letter case; "--VERSION" goes on to the option reader,
// which refuses it for lack of a separator.
bool version_requested(int argc, char** argv) {
  for (int i = 1; i < argc && argv[i]; ++i) {
    if (strcmp(argv[i], "--version") == 0) return true;
  }
  return false;
}

// Both numbers are printed in hexadecimal: major 1 and minor 0x2A give "V1.2A", minor 5 gives
// "05".
void print_banner(const char* name, unsigned major, unsigned minor) {
  plain_output("%s V%X.%02X %s\n", name, major, minor, kBannerNotice);
}

int start_entry(const EntryProgram& program, int argc, char** argv) {
  print_banner(program.name, program.major, program.minor);
  if (help_requested(argc, argv)) {
    program.print_help();
    return 0;
  }
  if (version_requested(argc, argv)) return 0;
  if (!program_options(argc, argv, program.options)) return 1;
  if (program.outputs_refused != nullptr) {
    char refusal[kOutputRefusalMax];
    if (program.outputs_refused(refusal, sizeof refusal)) {
      error_message("%s", refusal);
      return 1;
    }
  }
  if (!log_open(tool_options().logfile)) return 1;
  // An earlier operation in the same process may have left it set.
  set_quiet(false);
  log_line("%s V%X.%02X", program.name, program.major, program.minor);
  return -1;
}
