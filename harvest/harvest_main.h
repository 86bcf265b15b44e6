// The reading operation: reads a recorded card into an option file, a
// comment file and a record file. Returns 0 when the card was read or help
// was shown, 1 when a step failed (its message has been given).
#pragma once

#include <cstddef>

int harvest_main(int argc, char** argv);

// The files a reading writes, as the running operation's options name
// them: its log, option file, comment file and record file. True with the
// refusal's text when one may not be written (cardaccess/output_check.h);
// harvest_main checks before it opens anything, and the desktop front end
// before it starts a reading.
bool harvest_outputs_refused(char* text, size_t size);
