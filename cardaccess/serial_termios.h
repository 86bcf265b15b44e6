// Internals of the termios serial device, open to tests: a pseudo-terminal
// forces 8 data bits and no parity, so the character format is checked on
// the flags this function computes.
#pragma once

#include <cstdint>

// The termios c_cflag `cflag` with the character format text applied:
// position 0 data bits ("7"/"8"), 1 parity ("N"/"E"/"O"), 2 stop bits
// ("1"/"2"). A character outside its set, or a position beyond the end of a
// shorter text, leaves that setting as it was.
uint32_t cflag_with_format(uint32_t cflag, const char* format);
