// The card fixture writer: writes card images the way the preparation and
// the logger device write them, for tests of the reading side and for the
// logger emulator's recording mode.
//
// prepare_card() leaves a card as the preparation does: sector 0 all 0xFF,
// the master sector, the comment sectors, and the first data sector F with
// the CTRL init record. A CardWriter then records onto such a card like the
// logger:
//   - records go into the newest data sector with the slot rules of the
//     record stream (record_format.h); a record whose data do not fit fills
//     the sector to its last byte and continues at offset 0 of the next
//     sector as a continuation fragment (type 0x80);
//   - each newly begun sector gets the sequence number of the one before it
//     plus one; sectors are used in ascending order from F;
//   - the sector after the newest one is its alternate place: partial states
//     of the newest sector may be written there as an alternate copy
//     (sequence number with bit 31 set); the final state of a full sector is
//     always written in its own place before the next sector begins, and a
//     newly begun sector is written in its own place at once;
//   - memoryfull overwrite_old: after N-1 comes F again, over the oldest
//     data (F is then the alternate place of N-1); stop_logger: N-1 serves
//     only as the alternate place of N-2, so no sector after N-2 is begun and
//     a record that would need one is refused (the card is full).
// The writer keeps the newest sector in memory and goes through the sink one
// sector at a time, so a card of any size works.
//
// For tests it keeps every record as recorded (the init record of the
// preparation included) with where it lies, and tells which of them a
// reading of the card as it stands delivers: those the ring has not
// overwritten and that are in the state of the newest sector that a reader
// selects (the alternate copy when it holds at least as many record bytes).
// Damage (card_damage.h) is not taken into account.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cardformat/card_layout.h"
#include "cardformat/record_format.h"
#include "sim/cardwriter/sector_sink.h"

namespace cardwriter {

// The recording parameters and layout of a card to prepare.
struct CardPlan {
  uint32_t sectors = 1000;  // N, the sectors in use (at least F + 4)
  uint32_t master_number = 0x51C0FFEEu;
  bool overwrite_old = false;    // memoryfull; false is stop_logger
  bool rts_outofmemory = false;  // rtscontrol; false is recording
  uint32_t baudrate = 9600;
  uint16_t parameter = 0x0001;  // 8N1
  uint8_t protocol = 0;         // protocol number
  uint16_t timeout = 100;       // ms
  std::string comment;          // empty: no comment sectors; 1..65535 bytes
};

// Number of comment sectors a comment of `length` bytes needs.
uint32_t comment_sector_count(size_t length);

// Writes sectors 0, 1, the comment sectors and F. False with `error` set
// when the plan does not fit (comment too long, N below F + 4, N beyond the
// sink) or a write fails.
bool prepare_card(SectorSink& sink, const CardPlan& plan, std::string* error = nullptr);

// One record as recorded, with where its slots lie.
struct RecordedRecord {
  uint8_t type = 0;
  std::vector<uint8_t> data;
  uint32_t head_sector = 0;    // physical sector of its head slot
  uint32_t head_sequence = 0;  // that sector's sequence number
  uint16_t head_offset = 0;    // record-area offset of its head slot
  uint32_t end_sector = 0;     // sector of its last slot (head or fragment)
  uint32_t end_sequence = 0;
  uint16_t end_offset = 0;  // record-area offset of the slot after its last one
  bool crosses() const { return end_sequence != head_sequence; }
};

class CardWriter {
 public:
  explicit CardWriter(SectorSink& sink) : sink_(sink) {}

  // Takes master number, F, N and memoryfull from the master sector and
  // continues after the records in F. The card must be as the preparation
  // leaves it (F the newest sector, no sector after it of this recording).
  // False with error() set otherwise.
  bool open();
  // Takes the same from the master sector, but also continues a card that
  // already holds a recording: finds the newest sector the way the reading
  // side does (a binary search over the sequence numbers from F, then the
  // state of its alternate copy when that holds at least as many record
  // bytes) and appends after its records. A last record of the newest sector
  // that lacks its continuation (a stop between two writes) is shortened to
  // the bytes it has, and the next record begins the next sector. recorded()
  // then holds only the records appended from now on.
  // False with error() set when the master sector is not valid or no data
  // sector of this preparation can be found.
  bool resume();
  const std::string& error() const { return error_; }

  uint32_t master_number() const { return master_; }
  uint32_t first_data() const { return first_; }
  uint32_t sector_count() const { return count_; }
  bool ring() const { return ring_; }
  // The recording parameters of the master sector (after open or resume).
  const RecordingParameters& parameters() const { return params_; }

  // When on, the newest sector is written after every record, alternately
  // as alternate copy and in its own place (what the logger does while
  // bytes arrive). Off (the default), only full sectors, newly begun ones and
  // the explicit writes below reach the card.
  void set_sync_every_record(bool on) { sync_every_record_ = on; }

  // Appends one record of up to 500 data bytes. False when the length is
  // above 500, the type is 0x80 or 0xFF, the card is full (stop_logger), or a
  // write fails; a refused record is not recorded. Once a record has been
  // refused for want of room the card stays full.
  bool append(uint8_t type, const uint8_t* data, size_t length);
  bool append(uint8_t type, std::string_view data) {
    return append(type, reinterpret_cast<const uint8_t*>(data.data()), data.size());
  }
  bool append_data(std::string_view data) { return append(kRecordData, data); }
  bool append_data(const std::vector<uint8_t>& data) { return append(kRecordData, data.data(), data.size()); }
  bool append_start(uint8_t version);  // CTRL start, version: major high nibble
  bool append_error(uint8_t number);   // CTRL error
  bool full() const { return full_; }

  // Off: records are placed on the card but not kept in recorded() (for
  // very long recordings, where the list would not fit in memory).
  void set_keep_records(bool on) { keep_records_ = on; }

  // The newest sector and its present (in-memory) state.
  uint32_t newest_sector() const { return newest_; }
  uint32_t newest_sequence() const { return sequence_; }
  uint16_t newest_fill() const { return uint16_t(position_); }
  // The sector after the newest one (after N-1 comes F).
  uint32_t alternate_place() const { return next_sector(newest_); }

  // Writes the newest sector's present state in its own place.
  bool write_newest();
  // Writes it as alternate copy (sequence | bit 31) to the alternate place.
  bool write_alternate();
  // Writes it to the place due next: alternate, own, alternate, ...
  bool sync();
  // Writes the newest sector in its own place when that does not hold its
  // present state yet, and flushes the sink. What the logger does on stop.
  bool finish();

  // Every record in recording order, the preparation's init record first.
  const std::vector<RecordedRecord>& recorded() const { return records_; }
  // Index of the first record a reading delivers (the ones before it were
  // overwritten by the ring or lie in the alternate place).
  size_t first_readable() const;
  // The records a reading of the card as it stands delivers, in order.
  std::vector<RecordedRecord> readable() const;

 private:
  uint32_t next_sector(uint32_t n) const { return n + 1 >= count_ ? first_ : n + 1; }
  bool begin_sector();
  size_t place_slot(uint8_t type, const uint8_t* data, size_t length);
  bool write_state(uint32_t place, uint32_t sequence);
  bool read_master();
  bool probe(uint32_t n, uint8_t* sector, uint32_t* sequence, size_t* fill);
  bool fail(const std::string& text);

  SectorSink& sink_;
  std::string error_;
  uint32_t master_ = 0;
  uint32_t first_ = 0;
  uint32_t count_ = 0;
  bool ring_ = false;
  RecordingParameters params_ = {};
  bool opened_ = false;
  bool full_ = false;
  bool sync_every_record_ = false;
  bool keep_records_ = true;
  bool fresh_ = false;  // the newest sector was begun by this append

  uint32_t newest_ = 0;
  uint32_t sequence_ = 0;
  uint8_t area_[kRecordAreaSize] = {};
  size_t position_ = 0;       // next slot offset in area_
  size_t own_fill_ = 0;       // fill level last written in the own place
  bool own_current_ = false;  // the own place holds the present state
  bool alternate_written_ = false;
  size_t alternate_fill_ = 0;
  bool next_is_alternate_ = true;

  std::vector<RecordedRecord> records_;
};

}  // namespace cardwriter
