// The preparation operation: writes a card's header, comment and first data
// sector. Returns 0 when the card was prepared or help was shown, 1 when a
// step failed (its message has been given).
#pragma once

int primer_main(int argc, char** argv);
