// The recording mode on a real line: the emulator's serial side (a
// pseudo-terminal master or a tty) feeds the recording engine (recording.h),
// and RTS follows what the engine asks for.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>

#include "sim/cardwriter/sector_sink.h"
#include "sim/logger/recording.h"

struct RecordingLineOptions {
  bool watch_stdin = false;  // the end of standard input stops the recording
  bool verbose = false;      // parameters, RTS changes and a summary on stderr
};

// A card image opened for recording, with its engine started. Null with
// `error` set when the image cannot be opened or the card is refused (no
// valid master sector, no readable newest sector).
struct RecordingCard {
  std::unique_ptr<cardwriter::ImageFileSink> image;
  std::unique_ptr<Recording> recording;
};
bool recording_open(const std::string& image_path, RecordingCard* card, std::string* error);

// Gives the tty `fd` the card's baud rate (0 leaves it) and character frame
// (a parameter code without a name leaves it). Appends what could not be
// set to `note`. A pseudo-terminal takes the settings and ignores them.
bool recording_apply_serial_format(int fd, const RecordingParameters& params, std::string* note);

// Raises or lowers RTS on `fd`; false when the device has no modem lines
// (a pseudo-terminal has none).
bool recording_set_rts(int fd, bool on);

// Records the bytes arriving on `line` (non-blocking) until *stop is set, the
// process `parent` is no longer the parent, or (watch_stdin) standard input
// ends. Then takes the bytes still waiting on the line, finishes the
// recording (nothing received is lost) and drops RTS. Returns the exit
// status: 0, or 1 after a card write failed (reported on stderr).
int recording_run(int line, Recording& recording, const volatile sig_atomic_t* stop, pid_t parent,
                  const RecordingLineOptions& options);
