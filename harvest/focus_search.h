// Finding the newest data sector of a recording (the focus) and the sector
// where the reading starts.
//
// Nothing on the card says where the recording ends. In the run of sectors
// from F up to the newest one, sequence number minus sector number is the
// same for every sector, and no later sector satisfies that; a binary search
// of 28 probes over that rule finds the newest sector on a card of any size.
// The sector after it may hold an alternate copy (bit 31 of its sequence
// number set) with another state of the newest sector; the copy is used when
// it holds at least as many record bytes. A ring that has wrapped starts at
// the sector after the alternate-copy place, a straight run at F.
#pragma once

#include <cstdint>

struct FocusState {
  uint32_t focus[2];  // newest sector, and the sector after it (after N-1 comes F)
  uint16_t select;    // 0: focus[0] holds the newest state, 1: focus[1] does
  uint16_t fill;      // fill level of the selected focus sector
  uint32_t current;   // the sector the scan reads next
  uint16_t position;  // next slot offset in the scan sector; above 498: used up
  bool first_sector;  // no slot of the scan looked at yet
  bool last_sector;   // the scan has turned to the selected focus sector
  bool resync;        // a sector or record was passed over under errorignore
};

FocusState& focus_state();

// Runs the search with the quiet flag on (failed probes are expected) and
// turns it off again on every way out before reporting. On success
// focus_state() holds focus, select, fill and the start sector in `current`,
// and the log has "start %lu" and "focus %lu/%lu@%u, select=%u". Fails with
// "focus search at sector %lu", "unexpected end of focus search" or "focus
// search failed"; a search during which the reading was stopped
// (reading_stopped()) fails with "user break" instead, or without a message
// of its own when the card can no longer be reached (its port has said
// why). Needs check_card_header() first.
bool focus_search();

// What the last focus search cost, for its tests and the benchmark: the
// sectors it probed, and the sector reads (attempts included) that it made.
// Kept after the operation has ended, until the next one begins.
uint32_t focus_search_probes();
uint32_t focus_search_reads();
