// Reading a card's header: the checked sector read that every reading step
// uses, the reserved- and master-sector checks, and the option text that
// restates the card's recording parameters in option-file syntax.
#pragma once

#include <cstdint>

#include "cardformat/card_layout.h"

// What the master sector says about the card; set by check_card_header().
struct CardHeader {
  uint32_t master_number;  // every sector of the recording carries it
  uint32_t first_data;     // F, the first data sector
  uint32_t last_sector;    // N - 1 (N from the master sector, not the card)
  bool overwrite;          // memoryfull overwrite_old: the data sectors form a ring
};

CardHeader& card_header();

// Reads sector n into `buffer` (512 bytes) with up to three attempts. A
// sector is accepted when it was read, its checksum is right (or wrong but
// `errorignore` is on, after one report) and it carries the card's master
// number. Sectors above the last sector fail at once without a read. Every
// failed attempt is reported; a failed read after which reading_stopped()
// holds is the last attempt.
bool read_checked_sector(uint32_t n, uint8_t* buffer);

// The same checks and reports, for a sequential scan: the sector is checked
// in place where the card access can show it so (sector_view()), else read
// into `buffer`. Returns the accepted bytes, valid until the next card
// access, or nullptr.
const uint8_t* read_checked_sector_in_place(uint32_t n, uint8_t* buffer);

// True when the last read_checked_sector() failed because its last attempt
// could not read the sector at all (rather than finding it damaged or from
// another preparation).
bool last_read_unreadable();

// True once a sector could not be read after the user had asked to stop
// (ESC, which the port keeps reporting for the rest of the operation) or
// with a card that can no longer be reached: the reading is to end at once.
// Such a sector is neither read again nor passed over, and the reading
// reports it no further than the step that failed.
bool reading_stopped();

// Sector reads made by read_checked_sector() so far (every attempt counts);
// the benchmark shows how many the focus search needs.
uint32_t sector_read_count();

// Reads sectors 0 and 1 unchecked, tests the reserved-sector bytes and the
// master signature, sets card_header(), and leaves the option text in the
// record buffer (type 1). Reports "invalid format (...)" on failure.
bool check_card_header();

// Builds the option text for `master` into the record buffer, with
// `read_time` as the read date (seconds since 1970).
void build_option_text(const MasterSector& master, long long read_time);
