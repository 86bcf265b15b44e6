// The card access front end: one card per process, reached through one of
// four back ends chosen by the shape of the `driver` option.
//
//   "\\.\<name>"   PC Card driver device        (index 0)
//   "****..."      the logger over a serial link (index 1)
//   anything else  image file of a card          (index 2)
//   "X:"           removable drive X             (index 3)
//
// Sector n lies at byte offset n * 512 (computed in 64 bits). A sector at or
// above the card capacity (lowered by `cardsize`) is never passed to a back
// end: its read or write fails here without a message.
#pragma once

#include <cstdint>

#include "cardaccess/card_use.h"

enum BackendIndex : int { kBackendPcCard = 0, kBackendLogger = 1, kBackendImageFile = 2, kBackendRemovable = 3 };

// The four operations every back end provides, and two it may provide.
struct CardBackend {
  bool (*open)();  // sets the card capacity on success
  bool (*read)(uint8_t* buffer, uint32_t sector);
  bool (*write)(const uint8_t* buffer, uint32_t sector);
  bool (*close)();
  // Optional (nullptr): a sector's bytes in place, see sector_view().
  const uint8_t* (*view)(uint32_t sector) = nullptr;
  // Optional (nullptr: never): see card_unreachable().
  bool (*unreachable)() = nullptr;
};

// Back ends, each defined by its own file.
extern const CardBackend kPcCardBackend;
extern const CardBackend kLoggerBackend;
extern const CardBackend kImageFileBackend;
extern const CardBackend kRemovableDriveBackend;

// The dispatch rule on a driver value.
BackendIndex backend_index_for(const char* driver);

// Opens the card named by the options for `use`; arranges card_close() for
// the end of the operation. Reports "opening PC Card on %s" on failure,
// followed by "%s: %s" with the driver and the system's reason when the
// back end gave one (card_open_failed_with).
bool card_open(CardUse use = CardUse::read_write);
// The use of the card being opened or open.
CardUse card_use();
// For a back end's open: the errno that made it fail, which card_open
// reports after its own message.
void card_open_failed_with(int error);
bool sector_read(uint8_t* buffer, uint32_t sector);
bool sector_write(const uint8_t* buffer, uint32_t sector);
// A sector's 512 bytes in place, without a copy, where the open back end
// can show them so: the image-file back end, from its read-ahead, for a
// sector it holds or right after the sector read last (a sequential scan). The bytes stay valid only until the next
// card access of any kind. nullptr otherwise (another back end, an isolated
// sector, a failure): the caller then uses sector_read(), which gives the
// same bytes or the same failure. Reports nothing.
const uint8_t* sector_view(uint32_t sector);
// Card accesses (reads, writes, views) since the program began: a holder of
// a view checks that no access came after the one that gave it.
uint32_t card_access_count();

// True once the open card can no longer be reached (the logger's serial
// port fails its writes): every later read and write fails at once, so a
// caller that reads again or passes over a failed sector stops instead.
// The failure has been reported where it was found.
bool card_unreachable();

// Runs the back end's close once; reports "closing PC Card" on failure.
bool card_close();

// Usable sectors of the open card (0 when none is open).
uint32_t card_capacity();
// True when the open card's usable sectors hold `needed`, as a card's
// layout needs them. Else reports "card is too small" and "%s has %lu
// usable sectors, a card needs at least %llu" with the driver, so that a
// tiny image is not taken for a card that failed its first access.
bool card_capacity_holds(uint64_t needed);
void set_card_capacity(uint32_t sectors);

// Logs the capacity and lowers it to `cardsize` when 2 < cardsize < capacity.
void capacity_report();
// `capacity` lowered to `cardsize` when 2 < cardsize < capacity: the rule
// of capacity_report(), without its log lines.
uint32_t used_capacity(uint32_t capacity);
// The whole sectors in `bytes`; sector numbers are 32-bit, so a larger
// medium is cut to the last addressable sector.
uint32_t capacity_of_bytes(uint64_t bytes);
// Logs "%s %s (#%s)" with model, firmware and serial of ATA identify data.
void card_identity_line(const uint8_t identify[512]);
// Reports a back-end error code by name; 0 reports nothing.
void error_code_report(uint32_t code);
// The name of a code ("KOR_ERR_..." or "API result %08lX") into `text`.
void error_code_text(uint32_t code, char* text, int size);
