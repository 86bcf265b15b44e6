// The reading operation's flow: banner, help, options, log, card, then the
// card steps. Each step reports its own failure; the flow adds nothing.
#include "harvest/harvest_main.h"

#include "cardaccess/card_access.h"
#include "harvest/harvest_steps.h"
#include "runtime/operation.h"
#include "runtime/program_entry.h"
#include "runtime/user_port.h"

namespace {

void print_help() {
  plain_output("%s",
               "\nThis program reads the recorded data from a PC Card.\n"
               "It uses several options for the output files.\n");
  plain_output("%s", kCommonOptionsHelp);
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

const EntryProgram kHarvest = {"HARVEST", 2, 0x30, OptionSet::harvest, print_help};

}  // namespace

int harvest_main(int argc, char** argv) {
  // Fresh options, card, log and quiet flag; closes card and log on return.
  OperationScope operation;

  int early = start_entry(kHarvest, argc, argv);
  if (early >= 0) return early;

  if (!card_open()) return 1;
  if (!write_option_output()) return 1;
  if (!write_comment_output()) return 1;
  return write_record_file() ? 0 : 1;
}
