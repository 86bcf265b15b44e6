#include "harvest/record_crc.h"

#include <array>

namespace {

// kTables[0] is the byte-wise table; kTables[k][b] is the effect of byte b
// followed by k zero bytes, so sixteen bytes go in one step (slicing by 16).
constexpr size_t kSlice = 16;
using Tables = std::array<std::array<uint16_t, 256>, kSlice>;

constexpr Tables make_tables() {
  Tables t{};
  for (unsigned i = 0; i < 256; ++i) {
    uint16_t crc = uint16_t(i);
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
    t[0][i] = crc;
  }
  for (size_t k = 1; k < kSlice; ++k) {
    for (unsigned i = 0; i < 256; ++i) t[k][i] = uint16_t((t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF]);
  }
  return t;
}

constexpr Tables kTables = make_tables();

}  // namespace

uint16_t record_crc_update(uint16_t crc, const uint8_t* bytes, size_t count) {
  const auto& t = kTables;
  while (count >= kSlice) {
    const uint8_t* b = bytes;
    crc = uint16_t(t[15][uint8_t(b[0] ^ crc)] ^ t[14][uint8_t(b[1] ^ (crc >> 8))] ^ t[13][b[2]] ^ t[12][b[3]] ^
                   t[11][b[4]] ^ t[10][b[5]] ^ t[9][b[6]] ^ t[8][b[7]] ^ t[7][b[8]] ^ t[6][b[9]] ^ t[5][b[10]] ^
                   t[4][b[11]] ^ t[3][b[12]] ^ t[2][b[13]] ^ t[1][b[14]] ^ t[0][b[15]]);
    bytes += kSlice;
    count -= kSlice;
  }
  for (size_t i = 0; i < count; ++i) crc = uint16_t((crc >> 8) ^ t[0][(crc ^ bytes[i]) & 0xFF]);
  return crc;
}
