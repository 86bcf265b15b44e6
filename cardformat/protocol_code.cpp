// Validation and decoding of protocol codes; see protocol_code.h.
#include "cardformat/protocol_code.h"

#include "cardformat/card_layout.h"

bool protocol_number(uint32_t code, uint8_t* number) {
  uint8_t check = 0;
  uint8_t value = 0;
  for (unsigned i = 0; i < 4; ++i) {
    const uint8_t byte = uint8_t(code >> (8 * i));
    check ^= byte;
    // For 0xBD4BA208 the bytes 08, A2 and 4B give fields of 0 and BD gives 2, so the value is 2 <<
    // 6 = 128.
    value |= uint8_t(((byte >> kProtocolFieldShift[i]) & 3u) << (2 * i));
  }
  // When the check fails, the caller's number keeps its old value.
  if (check != kProtocolCheckByte) return false;
  *number = value;
  return true;
}

uint32_t protocol_code(uint32_t number) {
  switch (number) {
    case 0: return kProtocolCode0;
    case 1: return kProtocolCode1;
    case 2: return kProtocolCode2;
    case 128: return kProtocolCode128;
    default: return 0;
  }
}
