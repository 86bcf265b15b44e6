// The card reader commands of the emulated logger: version, slot select,
// card flags, identify, capacity, sector read and sector write.
#include <cstring>

#include "cardformat/card_layout.h"
#include "sim/logger/sim_commands.h"

namespace {

// Slot commands carry the slot as their one parameter; only slot 0 exists.
bool slot_ok(const SimRequest& request, size_t params, SimReply& reply) {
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

void version(SimLogger& logger, const SimRequest& request, SimReply& reply) {
  size_t n = std::strlen(logger.version);
  if (n > sizeof reply.data - 1) n = sizeof reply.data - 1;
  std::memcpy(reply.data, logger.version, n);
  reply.data[n] = 0;
  reply.size = n + 1;
}

void select_slot(SimLogger&, const SimRequest& request, SimReply& reply) { slot_ok(request, 1, reply); }

void card_flags(SimLogger& logger, const SimRequest& request, SimReply& reply) {
  if (!slot_ok(request, 1, reply)) return;
  reply.data[0] = uint8_t((logger.card.not_supported ? 0x02 : 0) | (logger.card.write_protected ? 0x40 : 0));
  reply.size = 1;
}

void identify(SimLogger& logger, const SimRequest& request, SimReply& reply) {
  if (!slot_ok(request, 1, reply)) return;
  sim_card_identify(logger.card, reply.data);
  reply.size = 512;
}

void capacity(SimLogger& logger, const SimRequest& request, SimReply& reply) {
  if (!slot_ok(request, 1, reply)) return;
  put_u32(reply.data, logger.card.sectors);
  reply.size = 4;
}

// Parameters: slot, a zero byte, the sector number[, 512 bytes of data].
void read_sector(SimLogger& logger, const SimRequest& request, SimReply& reply) {
  if (!slot_ok(request, 6, reply)) return;
  if (!sim_card_read(logger.card, get_u32(request.params + 2), reply.data)) {
    reply.status = kSimSectorFailed;
    return;
  }
  reply.size = 512;
}

void write_sector(SimLogger& logger, const SimRequest& request, SimReply& reply) {
  if (!slot_ok(request, 6 + 512, reply)) return;
  if (logger.card.write_protected) {
    reply.status = kSimWriteProtected;
    return;
  }
  if (!sim_card_write(logger.card, get_u32(request.params + 2), request.params + 6)) reply.status = kSimSectorFailed;
}

const SimCommand kCommands[] = {
    {0x02, version},  {0x11, select_slot}, {0x0A, card_flags},  {0x0E, identify},
    {0x0B, capacity}, {0x0C, read_sector}, {0x0D, write_sector},
};

}  // namespace

const SimCommandGroup kSimCardCommands = {kCommands, sizeof kCommands / sizeof kCommands[0]};
