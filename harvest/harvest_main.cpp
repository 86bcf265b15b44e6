// The reading operation's flow: banner, help, options, log, card, then the
// card steps. Each step reports its own failure; the flow adds nothing.
#include "harvest/harvest_main.h"

#include "cardaccess/card_access.h"
#include "harvest/harvest_steps.h"
#include "runtime/log.h"
#include "runtime/operation.h"
#include "runtime/options.h"
#include "runtime/program_entry.h"
#include "runtime/user_port.h"

namespace {

constexpr const char* kProgramName = "HARVEST";
constexpr unsigned kVersionMajor = 2;
constexpr unsigned kVersionMinor = 0x30;

void print_help() {
  plain_output("%s",
               "\nThis program reads the recorded data from a PC Card.\n"
               "It uses several options for the output files.\n");
  plain_output("%s",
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
               "  optionfile=<filename>    name of file with additional options\n");
  plain_output("%s",
               "  optionoutput=<filename>  name of option file ()\n"
               "  commentoutput=<filename> name of comment file ()\n"
               "  recordoutput=<filename>  name of record file (harvest.dat)\n"
               "  format=<binary|ascii|raw>\n"
               "                           format of record file\n"
               "  filter=<all|init_and_data|init_only>\n"
               "                           select record types for binary output\n"
               "\n");
}

}  // namespace

int harvest_main(int argc, char** argv) {
  // Fresh options, card, log and quiet flag; closes card and log on return.
  OperationScope operation;

  print_banner(kProgramName, kVersionMajor, kVersionMinor);
  if (help_requested(argc, argv)) {
    print_help();
    return 0;
  }
  if (version_requested(argc, argv)) return 0;

  if (!program_options(argc, argv, OptionSet::harvest)) return 1;
  if (!log_open(tool_options().logfile)) return 1;
  set_quiet(false);
  log_line("%s V%X.%02X", kProgramName, kVersionMajor, kVersionMinor);

  if (!card_open()) return 1;
  if (!write_option_output()) return 1;
  if (!write_comment_output()) return 1;
  return write_record_file() ? 0 : 1;
}
