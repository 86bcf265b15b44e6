// Taking the record stream of the data sectors apart, one record per call,
// from the start sector that the focus search found up to the selected
// focus sector.
//
// A record whose data do not fit into its sector continues in the next one
// as a continuation fragment (type 0x80). The first sector of a reading may
// begin with the fragment of a record whose head lies outside the reading;
// that fragment is skipped. Under `errorignore` an unreadable sector or an
// illegal record length is reported and passed over; the record in
// progress is then delivered cut short, and a continuation fragment whose
// head was lost becomes a DATA record of its own. A sector that cannot be
// read once the reading has been stopped (reading_stopped()) ends the scan
// with an error, also under `errorignore`.
#pragma once

#include <cstdint>

// Next sector in recording order: adds 1, and after the last sector goes on
// at F, returning the overwrite mode then (false: the card is not a ring).
bool advance_sector(uint32_t* sector);

// Reads sector n (not below F) with read_checked_sector() into `buffer` and
// sets `fill` to the record-area offset of its first free slot, or of the
// first slot offset above 498 when it has none. A slot with an illegal
// length ends the walk at that slot.
bool sector_fill_level(uint32_t n, uint8_t* buffer, uint16_t* fill);

// Sets up the scan after focus_search(): position past the end of a sector,
// first-sector flag set, last-sector and resync flags clear.
void prepare_record_scan();

// The sectors the scan reads after focus_search(), from the start sector
// to the newest one in recording order (the selected focus sector counted
// in place of focus[0]): the total of the reading's progress.
uint64_t scan_sector_total();
// The sectors the scan has turned to so far (read or passed over). A scan
// that ends at a free slot before the focus, or passes over the sectors
// past the end of the card, ends below scan_sector_total().
uint32_t scan_sectors_turned();

enum NextRecordResult : int { kRecordDelivered = 0, kRecordingEnd = 1, kRecordScanError = 2 };

// Leaves the next record in the record buffer (kRecordDelivered), or ends
// at the first free slot or after the selected focus sector
// (kRecordingEnd), or after a reported error (kRecordScanError). Data bytes
// beyond what the card holds for a record read as 0.
int next_record();
