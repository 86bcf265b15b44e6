// The file and firmware commands of the emulated logger: format the card,
// create a file, append data to it, close it, and take new firmware from the
// card. The files live in the card image's file area (sim_files.h); a
// closed file is also written into SimLogger::files_dir when that is set.
#include <cstdio>
#include <cstring>

#include "cardformat/card_layout.h"
#include "sim/logger/firmware_version.h"
#include "sim/logger/sim_commands.h"
#include "sim/logger/sim_files.h"

namespace {

// Every command that changes the card refuses a write-protected one.
bool writable(const SimLogger& logger, SimReply& reply) {
  if (!logger.card.write_protected) return true;
  reply.status = kSimWriteProtected;
  return false;
}

// Parameters: the file header, the label.
void format(SimLogger& logger, const SimRequest& request, SimReply& reply) {
  if (request.size != kFileHeader + kFormatLabelSize) {
    reply.status = kSimBadParameters;
    return;
  }
  if (!writable(logger, reply)) return;
  reply.status = sim_files_format(logger.card, request.params + kFileHeader);
}

// Parameters: the file header, the name with its terminating zero. Reply:
// the file number.
void create_file(SimLogger& logger, const SimRequest& request, SimReply& reply) {
  const char* name = reinterpret_cast<const char*>(request.params) + kFileHeader;
  if (request.size < kFileHeader + 2 || std::memchr(name, 0, request.size - kFileHeader) == nullptr || name[0] == 0) {
    reply.status = kSimBadParameters;
    return;
  }
  if (!writable(logger, reply)) return;
  uint8_t number = 0;
  reply.status = sim_files_create(logger.card, name, get_u32(request.params), &number);
  if (reply.status != 0) return;
  reply.data[0] = number;
  reply.size = 1;
}

// Parameters: the file header with the file number, the data.
void file_data(SimLogger& logger, const SimRequest& request, SimReply& reply) {
  if (request.size < kFileHeader) {
    reply.status = kSimBadParameters;
    return;
  }
  if (!writable(logger, reply)) return;
  reply.status = sim_files_append(logger.card, request.params[kDateTimeSize], get_u32(request.params),
                                  request.params + kFileHeader, request.size - kFileHeader);
}

// Parameter: file number.
void close_file(SimLogger& logger, const SimRequest& request, SimReply& reply) {
  if (request.size != 1) {
    reply.status = kSimBadParameters;
    return;
  }
  if (!writable(logger, reply)) return;
  SimFileInfo closed;
  reply.status = sim_files_close(logger.card, request.params[0], &closed);
  if (reply.status != 0 || logger.files_dir.empty()) return;
  // The copy is for whoever inspects the emulator; the card holds the file
  // either way, so a failure here does not fail the command.
  if (!sim_files_export(logger.card, closed, logger.files_dir)) {
    std::fprintf(stderr, "qx-logger-sim: cannot write %s/%s\n", logger.files_dir.c_str(),
                 sim_export_name(closed.name).c_str());
  }
}

// The firmware file is the newest closed file on the card; its version
// text (firmware_version.h), if it has one, becomes the logger's version.
void take_firmware(SimLogger& logger, const SimRequest& request, SimReply& reply) {
  if (request.size != 0) {
    reply.status = kSimBadParameters;
    return;
  }
  SimFileInfo firmware;
  if (!sim_files_newest_closed(logger.card, &firmware)) {
    reply.status = kSimNoFirmware;
    return;
  }
  FirmwareVersionScan scan;
  bool read = sim_files_read(logger.card, firmware, [&](const uint8_t* bytes, size_t count) {
    scan.feed(bytes, count);
    return !scan.done();
  });
  if (!read) {
    reply.status = kSimSectorFailed;
    return;
  }
  if (!scan.text().empty()) {
    logger.taken_version = scan.text();
    logger.version = logger.taken_version.c_str();
  }
}

const SimCommand kCommands[] = {
    {kCmdFormat, format},        {kCmdCreateFile, create_file},     {kCmdFileData, file_data},
    {kCmdCloseFile, close_file}, {kCmdTakeFirmware, take_firmware},
};

}  // namespace

const SimCommandGroup kSimFirmwareCommands = {kCommands, sizeof kCommands / sizeof kCommands[0]};
