// Record files for the viewer's tests, made the way a user gets them: a card
// image written by the card fixture writer as the logger writes it (two
// recording sessions, a CTRL error, DATA records of every length that cut
// the instrument's lines anywhere and cross sectors), read back by the real
// harvest into a binary record file. The expected numbers come from what
// was put on the card.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct RecordFixture {
  std::string path;  // the binary record file (empty on failure)
  std::string error;

  uint64_t data_records = 0;
  uint64_t ctrl_records = 0;  // init, starts and errors
  uint64_t data_bytes = 0;
  std::vector<uint8_t> session_versions;  // of the CTRL start records, in order
  std::vector<uint8_t> error_numbers;
  // The lines the instrument sent, without their line ends, in order.
  std::vector<std::string> lines;
};

// Makes `folder`/`name` (binary) and the card image beside it. `lines` is
// the number of instrument lines in each of the two sessions.
RecordFixture make_record_fixture(const std::string& folder, const std::string& name, int lines = 300);

// The file offset of the record in the middle of the binary record file
// `path` (a file cut there ends with whole records, as one that harvest is
// still writing), with the file's record count in `records`; 0 when the
// file cannot be read.
uint64_t middle_record_offset(const std::string& path, uint64_t* records);

// Runs a built program of the build's bin folder with `args`; returns its
// standard output, `exit_code` set.
std::string run_built(const std::string& program, const std::vector<std::string>& args, int* exit_code);
