// Placeholder: the PC Card driver back end arrives with its own change.
#include "cardaccess/card_access.h"

namespace {
bool pc_open() { return false; }
bool pc_read(uint8_t*, uint32_t) { return false; }
bool pc_write(const uint8_t*, uint32_t) { return false; }
bool pc_close() { return true; }
}  // namespace

const CardBackend kPcCardBackend = {pc_open, pc_read, pc_write, pc_close};
