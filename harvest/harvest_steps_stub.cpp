// Placeholder until the card steps arrive: the flow stops after the card open.
#include "harvest/harvest_steps.h"

bool write_option_output() { return true; }
bool write_comment_output() { return true; }
bool write_record_file() { return true; }
