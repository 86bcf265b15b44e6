// Damage on demand for card fixtures: each function changes one sector
// through the sink so that a reader meets one particular fault there. Apply
// them after the writer has written its last state of that sector.
#pragma once

#include <cstdint>

#include "sim/cardwriter/sector_sink.h"

namespace cardwriter {

// The word sum of the sector is no longer 0; everything else stays.
bool damage_checksum(SectorSink& sink, uint32_t sector);
// Gives the sector another master number and seals it again: intact, but
// belonging to another preparation.
bool damage_master_number(SectorSink& sink, uint32_t sector, uint32_t foreign_master);
// Sets the length field of the slot at record-area offset `slot_offset` to
// `length` (above 500 to make an illegal record length) and seals again.
bool damage_record_length(SectorSink& sink, uint32_t sector, uint16_t slot_offset, uint16_t length = 501);
// Fills the sector with `fill` (0xFF: an erased sector, no header at all).
bool erase_sector(SectorSink& sink, uint32_t sector, uint8_t fill = 0xFF);
// Reads of the sector fail from now on (see SectorSink::failing_reads).
inline void make_unreadable(SectorSink& sink, uint32_t sector) { sink.fail_reads_of(sector); }

}  // namespace cardwriter
