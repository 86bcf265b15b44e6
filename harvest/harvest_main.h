// The reading operation: reads a recorded card into an option file, a
// comment file and a record file. Returns 0 when the card was read or help
// was shown, 1 when a step failed (its message has been given).
#pragma once

int harvest_main(int argc, char** argv);
