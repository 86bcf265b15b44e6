// The commands the emulated logger answers, kept in groups: each group is
// one file with its own table (the card reader commands in
// sim_card_commands.cpp). A new group adds its file and one line to
// kSimCommandGroups in sim_link.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "cardaccess/logger_frame.h"
#include "sim/logger/sim_card.h"

struct SimRequest {
  uint8_t code;
  const uint8_t* params;  // the bytes after the command code
  size_t size;            // their number
};

struct SimReply {
  uint8_t status = kStatusOk;  // the card link also takes kStatusOkToo as success
  uint8_t data[kReplyDataMax] = {};
  size_t size = 0;  // data bytes
};

// What the commands work on.
struct SimLogger {
  SimCard card;
  const char* version = "QUORVEX LOGGER SIM V1.00";
  // Where closed files are also written (empty: nowhere); see sim_files.h.
  std::string files_dir;
  // The version text of the firmware last taken; `version` then points here.
  std::string taken_version;
};

// Reply status values of the emulator's failures.
constexpr uint8_t kSimUnknownCommand = 1;
constexpr uint8_t kSimBadParameters = 2;
constexpr uint8_t kSimNoSuchSlot = 3;
constexpr uint8_t kSimSectorFailed = 4;
constexpr uint8_t kSimWriteProtected = 6;

using SimHandler = void (*)(SimLogger& logger, const SimRequest& request, SimReply& reply);

struct SimCommand {
  uint8_t code;
  SimHandler handler;
};

struct SimCommandGroup {
  const SimCommand* commands;
  size_t count;
};

extern const SimCommandGroup kSimCardCommands;
extern const SimCommandGroup kSimFirmwareCommands;  // firmware_commands.cpp

// Runs the command of the first group that knows its code; an unknown code
// gets status kSimUnknownCommand.
void sim_dispatch(SimLogger& logger, const SimRequest& request, SimReply& reply);
