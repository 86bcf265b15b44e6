// The emulated logger's file area: a small file system of the emulator's
// own, without a FAT, kept on the card image so that the firmware commands
// find on the card what earlier commands put there.
//
//   sector 0      master boot sector: 0xFA at byte 0, the format command's
//                 8-byte label at bytes 3-10, 0x55 0xAA at bytes 510-511
//   sectors 1-4   directory, 2048 bytes in 64-byte slots:
//                   slot 0   "QXSIMDIR", then u32 number of entries used
//                   slot i   entry i (1..31), file number i:
//                            name (48 bytes, NUL-padded, at most 47 used),
//                            u32 first sector @48, u32 size @52,
//                            u32 date-time word @56, u8 state @60
//   sectors 5-    file data: each file in consecutive sectors from its
//                 first sector, the files in the order of their creation
//
// Entries are only ever added, so the newest file is the last entry, and
// only that one can be open (a create drops a file left open). A card whose
// sector 0 holds the boot sector signature but whose directory lacks its
// marker has an empty file area; the first create writes the directory.
// Functions that answer a command return its reply status (0 success).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "sim/logger/sim_card.h"
#include "sim/logger/sim_commands.h"

// Reply status values of the file commands (10 is left out: the PC takes
// it as success).
constexpr uint8_t kSimNotFormatted = 7;  // no boot sector, or a damaged directory
constexpr uint8_t kSimNoSuchFile = 8;    // file number of no open file
constexpr uint8_t kSimCardFull = 9;      // the data would pass the card's end
constexpr uint8_t kSimDirectoryFull = 11;
constexpr uint8_t kSimNoFirmware = 12;  // take-new-firmware without a closed file

constexpr uint32_t kSimDirectorySector = 1;
constexpr uint32_t kSimDirectorySectors = 4;
constexpr uint32_t kSimFirstFileSector = kSimDirectorySector + kSimDirectorySectors;
constexpr size_t kSimFileNameMax = 47;
constexpr size_t kSimMaxFiles = 31;

struct SimFileInfo {
  uint8_t number = 0;
  std::string name;
  uint32_t first_sector = 0;
  uint32_t size = 0;
};

// Writes the boot sector and an empty directory.
uint8_t sim_files_format(const SimCard& card, const uint8_t label[8]);
// Adds an open file named by the first kSimFileNameMax bytes of `name`.
uint8_t sim_files_create(const SimCard& card, const std::string& name, uint32_t date_time, uint8_t* number);
// Appends `count` bytes to the open file `number`.
uint8_t sim_files_append(const SimCard& card, uint8_t number, uint32_t date_time, const uint8_t* data, size_t count);
// Closes the open file `number` and describes it in `closed`.
uint8_t sim_files_close(const SimCard& card, uint8_t number, SimFileInfo* closed);

// The most recently created file that has been closed; false if none.
bool sim_files_newest_closed(const SimCard& card, SimFileInfo* info);
// Hands the file's bytes to `sink` in order, at most 512 at a time, until
// the sink returns false. False only when a sector cannot be read.
bool sim_files_read(const SimCard& card, const SimFileInfo& info,
                    const std::function<bool(const uint8_t* bytes, size_t count)>& sink);

// A file name that names a file inside a folder: the name comes from the
// line, so every byte but letters, digits, '.', '_' and '-' becomes '_', as
// does a leading '.' (no "/", no "." or "..", no hidden files).
std::string sim_export_name(const std::string& name);
// Writes the file into `folder` under its export name (replacing a file of
// that name, never following a symlink there).
bool sim_files_export(const SimCard& card, const SimFileInfo& info, const std::string& folder);
