// The preparation operation: writes a card's header, comment and first data
// sector. Returns 0 when the card was prepared or help was shown, 1 when a
// step failed (its message has been given).
#pragma once

#include <cstddef>

int primer_main(int argc, char** argv);

// The file a preparation writes besides the card, its log, as the running
// operation's options name it: true with the refusal's text when it may
// not be written (cardaccess/output_check.h). primer_main checks before it
// opens anything, and the desktop front end before it starts a
// preparation.
bool primer_outputs_refused(char* text, size_t size);
