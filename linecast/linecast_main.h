// The demo line transmitter: sends text lines to the serial input of a
// logger in logger mode.
//
//   linecast filename   automatic mode: every line of the file, with its
//                       placeholders filled in, echoed, a pause after each
//   linecast            interactive mode: every line typed is sent at once
//
//   linecast --version  the banner alone
//
// All output goes to standard output. Returns the exit code: 0 at the end
// of the file or of the input, after EXIT, after the usage text or the
// banner alone; 1 when the port or the file cannot be opened ("error
// opening COM%d: %s" names the device and the reason), or on ESC in
// automatic mode.
#pragma once

int linecast_main(int argc, char** argv);

// True when `arg` asks for the usage text: "?", "/?", "/H", "HILFE" or
// "HELP", letters in any case.
bool linecast_help_word(const char* arg);
