// The card reader commands of the emulated logger: version, slot select,
// card flags, identify, capacity, sector read and sector write.
#include <cstring>

#include "cardformat/card_layout.h"
#include "sim/logger/sim_commands.h"

namespace {

// Slot commands carry the slot as their one parameter; only slot 0 exists.
bool slot_ok(const SimRequest& request, size_t params, SimReply& reply) {
  // The size must match exactly, and it is checked before the slot byte is read. On a mismatch the
  // reply already carries its status, so a handler just returns.
  if (request.size != params) {
    reply.status = kSimBadParameters;
    return false;
  }
  if (request.params[0] != 0) {
    reply.status = kSimNoSuchSlot;
    return false;
  }
  return true;
}

// Parameters are not looked at. The text is cut if needed to leave room for the final zero, which
// counts in the reply size.
void version(SimLogger& logger, const SimRequest& request, SimReply& reply) {
  size_t n = std::strlen(logger.version);
  if (n > sizeof reply.data - 1) n = sizeof reply.data - 1;
  std::memcpy(reply.data, logger.version, n);
  reply.data[n] = 0;
  reply.size = n + 1;
}

// The check is the whole command: the status that slot_ok leaves in the reply is the answer.
void select_slot(SimLogger&, const SimRequest& request, SimReply& reply) { slot_ok(request, 1, reply); }

void card_flags(SimLogger& logger, const SimRequest& request, SimReply& reply) {
  if (!slot_ok(request, 1, reply)) return;
  reply.data[0] = uint8_t((logger.card.not_supported ? kCardNotSupported : 0) |
                          (logger.card.write_protected ? kCardWriteProtected : 0));
  reply.size = 1;
}

void identify(SimLogger& logger, const SimRequest& request, SimReply& reply) {
  if (!slot_ok(request, 1, reply)) return;
  sim_card_identify(logger.card, reply.data);
  reply.size = kSectorSize;
}

void capacity(SimLogger& logger, const SimRequest& request, SimReply& reply) {
  if (!slot_ok(request, 1, reply)) return;
  put_u32(reply.data, logger.card.sectors);
  reply.size = 4;
}

// Parameters: the sector parameters[, the sector's bytes].
void read_sector(SimLogger& logger, const SimRequest& request, SimReply& reply) {
  if (!slot_ok(request, kSectorParams, reply)) return;
  // On failure the size stays 0, so whatever the read left in the buffer is not counted as reply
  // data.
  if (!sim_card_read(logger.card, get_u32(request.params + kSectorNumberAt), reply.data)) {
    reply.status = kSimSectorFailed;
    return;
  }
  reply.size = kSectorSize;
}

void write_sector(SimLogger& logger, const SimRequest& request, SimReply& reply) {
  if (!slot_ok(request, kSectorParams + kSectorSize, reply)) return;
  // Checked here because sim_card_write does not look at the flag. It comes before the sector
  // number is used, so a protected card gives this status even for a sector beyond its end.
  if (logger.card.write_protected) {
    reply.status = kSimWriteProtected;
    return;
  }
  if (!sim_card_write(logger.card, get_u32(request.params + kSectorNumberAt), request.params + kSectorParams)) {
    reply.status = kSimSectorFailed;
  }
}

const SimCommand kCommands[] = {
    {kCmdVersion, version},   {kCmdSelectSlot, select_slot}, {kCmdCardFlags, card_flags},     {kCmdIdentify, identify},
    {kCmdCapacity, capacity}, {kCmdReadSector, read_sector}, {kCmdWriteSector, write_sector},
};

}  // namespace

// The extern declaration in sim_commands.h gives this constant external linkage; a const at
// namespace scope would otherwise be visible in this file only.
const SimCommandGroup kSimCardCommands = {kCommands, sizeof kCommands / sizeof kCommands[0]};
