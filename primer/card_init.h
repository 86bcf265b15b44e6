// Card initialisation: the two card steps of a preparation.
//
// A preparation first builds and validates the master sector from the
// recording options (build_master_sector), then writes the card
// (write_card_layout). Before its first write, write_card_layout reads the
// comment file whole (it must be a regular file of at most 65535 bytes) and
// checks that the card holds the comment and the data sectors, so that
// every failure that does not come from the card leaves the card as it
// was. Then it writes in this order:
//   1. sectors 0 and 1 wiped with 0xFF (and the boot sector of the first
//      partition when sector 0 held a PC partition table), so that neither an
//      earlier recording nor a PC file system is recognised any longer;
//   2. the comment sectors from sector 2 on;
//   3. the first data sector F with one CTRL init record;
//   4. the master sector, last of all.
// Until step 4 has succeeded the card has no valid master sector, so an
// interrupted preparation leaves a card that neither the reading side nor the
// logger takes as prepared. Nothing written is ever undone.
//
// Both steps work on the open card (cardaccess/card_access.h) and on the
// options of the running operation; each reports its first failure through
// error_message and returns false.
#pragma once

#include <cstdint>

#include "cardformat/card_layout.h"

// The time-outs (ms) a preparation takes; the desktop's Primer dialog
// refuses others before a card is opened.
constexpr long kTimeoutMin = 10;
constexpr long kTimeoutMax = 10000;

// The master number of this preparation: the calendar time in seconds when
// the user confirmed, cut to 32 bits. Set before the card steps; every
// sector written through write_layout_sector carries it at offset 0.
void set_master_number(uint32_t number);
uint32_t master_number();

// The current calendar time in whole seconds since 1970-01-01 00:00 UTC,
// low 32 bits.
uint32_t new_master_number();

// Fills the master sector (all but the first data sector, which
// write_card_layout finds) and validates baudrate, parameter, protocol and
// timeout in that order; reports the first invalid one. Writes nothing to
// the card.
bool build_master_sector();

// The master sector as build_master_sector and write_card_layout leave it.
const MasterSector& master_sector();

// Checks and then writes the card as described above; needs
// build_master_sector first.
bool write_card_layout();

// Sets offset 0 of `buffer` to the master number and offset 4 to `sector`,
// seals the checksum at offset 8 and writes the buffer to `sector`. Reports
// nothing: the caller names the sector kind in its message.
bool write_layout_sector(uint8_t* buffer, uint32_t sector);
