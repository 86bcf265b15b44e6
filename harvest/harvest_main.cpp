// The reading operation's flow: banner, help, options, log, card, then the
// card steps. Each step reports its own failure; the flow adds nothing.
#include "harvest/harvest_main.h"

#include "cardaccess/card_access.h"
#include "cardaccess/output_check.h"
#include "harvest/harvest_steps.h"
#include "runtime/log.h"
#include "runtime/operation.h"
#include "runtime/options.h"
#include "runtime/program_entry.h"
#include "runtime/sleep_inhibitor.h"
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

const EntryProgram kHarvest = {"HARVEST", 2, 0x30, OptionSet::harvest, print_help, harvest_outputs_refused};

}  // namespace

bool harvest_outputs_refused(char* text, size_t size) {
  const ToolOptions& options = tool_options();
  const OutputName outputs[] = {
      {"logfile", log_file_written(options.logfile)},
      {"optionoutput", options.optionoutput},
      {"commentoutput", options.commentoutput},
      {"recordoutput", options.recordoutput},
  };
  return outputs_refused(options.driver, outputs, sizeof outputs / sizeof outputs[0], text, size);
}

int harvest_main(int argc, char** argv) {
  // Fresh options, card, log and quiet flag; closes card and log on return.
  OperationScope operation;

  int early = start_entry(kHarvest, argc, argv);
  if (early >= 0) return early;
  // No sleep in the middle of it: released when the operation ends.
  inhibit_sleep_during_operation("reading a card");

  // A reading only reads the card.
  if (!card_open(CardUse::read_only)) return 1;
  if (!write_option_output()) return 1;
  if (!write_comment_output()) return 1;
  return write_record_file() ? 0 : 1;
}
