/*
 * Prepares a card in a fixed order: options are read and checked, the card is opened, the user
 * confirms, a master number is set, the master sector is built, and the layout is written last. A
 * step that fails ends the run, so the later ones do not start. start_entry() receives the help
 * printer and the output check through kPrimer.
 */
#include "primer/primer_main.h"

#include "cardaccess/card_access.h"
#include "cardaccess/output_check.h"
#include "primer/card_init.h"
#include "runtime/log.h"
#include "runtime/operation.h"
#include "runtime/options.h"
#include "runtime/program_entry.h"
#include "runtime/sleep_inhibitor.h"
#include "runtime/user_port.h"

namespace {

constexpr const char kHelpIntro[] =
    "\nThis program prepares a PC Card for data recording.\n"
    "It uses several options to customize the recording process.\n";

constexpr const char kHelpPrimerOptions[] =
    "  comment=<filename>       name of the comment file\n"
    "  baudrate=<baudrate>      serial baudrate in bits/s (0=use device default)\n"
    "  parameter=<xxx>          serial parameter (e.g. 8N1 or 7E1)\n"
    "  protocol=<code>          code of serial protocol\n"
    "  timeout=<time in ms>     timeout (max. time between two bytes)\n"
    "  memoryfull=<stop_logger|overwrite_old>\n"
    "                           memory organization for recording\n"
    "  rtscontrol=<recording|outofmemory>\n"
    "                           condition for RTS active\n"
    "\n";

void print_help() {
  plain_output("%s", kHelpIntro);
  plain_output("%s", kCommonOptionsHelp);
  plain_output("%s", kHelpPrimerOptions);
}

// The warning before the card is overwritten. True when the user confirmed
// with RETURN; ESC, or a key source that has run dry, cancels.
bool user_confirms_overwrite() {
  plain_output("WARNING: All data on the PC Card will be overwritten!\n");
  plain_output("Press ESC to cancel (PRIMER will be aborted)\n");
  plain_output("Press RETURN to continue (data on card will be lost)\n");
  // The list ends with NUL. Comparing with RETURN alone is enough, since every other result counts
  // as a cancel.
  static constexpr char kAccepted[] = {char(kKeyReturn), char(kKeyEsc), '\0'};
  if (wait_for_key(kAccepted, kKeyEsc) == kKeyReturn) return true;
  error_message("user abort");
  return false;
}

const EntryProgram kPrimer = {"PRIMER", 2, 0x20, OptionSet::primer, print_help, primer_outputs_refused};

}  // namespace

bool primer_outputs_refused(char* text, size_t size) {
  // Reads the options of the running operation, so they must be set before this is called.
  const ToolOptions& options = tool_options();
  const OutputName log = {"logfile", log_file_written(options.logfile)};
  // The 1 is the number of entries behind &log; a second output file needs an array and a new
  // count.
  return outputs_refused(options.driver, &log, 1, text, size);
}

int primer_main(int argc, char** argv) {
  OperationScope operation;

  // Zero or more is a finished exit code, such as 0 after help; a negative value lets the run go
  // on.
  int early = start_entry(kPrimer, argc, argv);
  if (early >= 0) return early;
  // No sleep in the middle of it: released when the operation ends.
  inhibit_sleep_during_operation("preparing a card");
  // Opened before the prompt, so nobody is asked about a card that cannot be opened.
  if (!card_open()) return 1;

  // With prompt=0 the question is skipped and the card is overwritten unasked.
  if (tool_options().prompt != 0 && !user_confirms_overwrite()) return 1;

  // Taken after the prompt: the moment the user confirmed.
  set_master_number(new_master_number());
  log_line("master number is 0x%08lX", (unsigned long)master_number());

  if (!build_master_sector()) return 1;
  return write_card_layout() ? 0 : 1;
}
