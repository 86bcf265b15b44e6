// Placeholder: the logger back end arrives with its own change.
#include "cardaccess/card_access.h"

namespace {
bool lg_open() { return false; }
bool lg_read(uint8_t*, uint32_t) { return false; }
bool lg_write(const uint8_t*, uint32_t) { return false; }
bool lg_close() { return true; }
}  // namespace

const CardBackend kLoggerBackend = {lg_open, lg_read, lg_write, lg_close};
