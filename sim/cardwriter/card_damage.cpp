// Damage on demand: one fault in one sector.
#include "sim/cardwriter/card_damage.h"

#include <cstring>

#include "cardformat/record_format.h"

namespace cardwriter {

namespace {

// Reads a sector, lets `change` alter it, optionally reseals and writes it.
template <typename Change>
bool rewrite(SectorSink& sink, uint32_t sector, bool reseal, Change change) {
  uint8_t buffer[kSectorSize];
  if (!sink.read(sector, buffer)) return false;
  // A false result from the callback leaves the sector on the card as it was.
  if (!change(buffer)) return false;
  if (reseal) seal_sector(buffer);
  return sink.write(sector, buffer);
}

}  // namespace

bool damage_checksum(SectorSink& sink, uint32_t sector) {
  return rewrite(sink, sector, false, [](uint8_t* b) {
    SectorHeader header = read_sector_header(b);
    // The sum wraps at 16 bits, so 0xFFFF becomes 0x0100. Resealing is off here because it would
    // compute a matching checksum and undo the damage.
    header.checksum = uint16_t(header.checksum + 0x0101);
    write_sector_header(b, header);
    return true;
  });
}

// Resealing keeps the checksum valid, so the foreign number is the only fault a reader meets.
bool damage_master_number(SectorSink& sink, uint32_t sector, uint32_t foreign_master) {
  return rewrite(sink, sector, true, [&](uint8_t* b) {
    SectorHeader header = read_sector_header(b);
    header.master_number = foreign_master;
    write_sector_header(b, header);
    return true;
  });
}

bool damage_record_length(SectorSink& sink, uint32_t sector, uint16_t slot_offset, uint16_t length) {
  // Checked before any access, so the length is not written past the last possible slot header.
  if (slot_offset > kLastSlotOffset) return false;
  return rewrite(sink, sector, true, [&](uint8_t* b) {
    put_u16(b + kRecordAreaOffset + slot_offset, length);
    return true;
  });
}

// Overwrites without reading first, so it also works on a sector whose reads fail.
bool erase_sector(SectorSink& sink, uint32_t sector, uint8_t fill) {
  uint8_t buffer[kSectorSize];
  std::memset(buffer, fill, sizeof buffer);
  return sink.write(sector, buffer);
}

}  // namespace cardwriter
