// The logger emulator's recording mode, as a byte engine without any line
// I/O: the program feeds it the bytes that arrive on the logger's serial
// input with their arrival times; the engine records them on the card the
// way the logger does in logger mode.
//
//   start   reads the recording parameters from the master sector (a card
//           without a valid one is refused), continues after the newest
//           record on the card, and records a CTRL start record with the
//           logger's version
//   bytes   are collected into a DATA record; the record ends when the gap
//           before the next byte exceeds the card's time-out, or when it
//           holds 500 bytes
//   finish  records what is still collected and writes the newest sector in
//           its own place, so that nothing received is lost on a stop
//
// The sectors themselves are written by the card fixture writer
// (sim/cardwriter/card_writer.h): after every record the newest sector's
// state goes alternately to the sector after it (as alternate copy) and to
// its own place; a full sector is written in its own place before the next
// one begins; at the end of the card recording either wraps to the first
// data sector (overwrite_old) or stops (stop_logger), and bytes that arrive
// on a full card are dropped and counted.
//
// RTS, as the card's rtscontrol asks: "recording" holds it active while the
// logger records and drops it once the card is full; "outofmemory" holds it
// inactive until the card is full (on a ring: until recording has come round
// and overwrites the oldest data). Both drop it at the stop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "cardformat/card_layout.h"
#include "sim/cardwriter/card_writer.h"
#include "sim/cardwriter/sector_sink.h"

// The version in the CTRL start records (major in the high four bits): the
// emulator's V1.0.
constexpr uint8_t kRecordingLoggerVersion = 0x10;

struct RecordingCounters {
  uint64_t received = 0;  // bytes taken from the line
  uint64_t recorded = 0;  // of those, bytes in DATA records on the card
  uint64_t dropped = 0;   // bytes that found the card full
  uint64_t records = 0;   // DATA records written
};

class Recording {
 public:
  explicit Recording(cardwriter::SectorSink& card, uint8_t version = kRecordingLoggerVersion)
      : card_(card), writer_(card), version_(version) {}
  Recording(const Recording&) = delete;
  Recording& operator=(const Recording&) = delete;

  // Reads the master sector, finds where the recording goes on and records
  // the CTRL start record. False with error() set when the card has no valid
  // master sector, no readable newest sector, or a write fails. A card that
  // is already full is no failure: it records nothing (full() is true).
  bool start();

  // Bytes that arrived at `now_us` (microseconds of a steady clock). False
  // once a card write has failed (error() says which).
  bool receive(const uint8_t* bytes, size_t count, uint64_t now_us);
  // Ends the collected record when its time-out has run out by `now_us`.
  bool advance(uint64_t now_us);
  // When advance() has work next (UINT64_MAX: nothing collected).
  uint64_t next_event_us() const;
  // Records what is collected, writes the newest sector in its own place and
  // flushes the card. After it, RTS is inactive.
  bool finish();

  // The level RTS should have now (true: active).
  bool rts() const;
  bool full() const { return writer_.full(); }
  const RecordingParameters& parameters() const { return writer_.parameters(); }
  const cardwriter::CardWriter& writer() const { return writer_; }
  const RecordingCounters& counters() const { return counters_; }
  const std::string& error() const { return error_; }

 private:
  bool end_record();
  bool fail(const std::string& text);
  bool memory_full() const;

  cardwriter::SectorSink& card_;
  cardwriter::CardWriter writer_;
  uint8_t version_;
  bool started_ = false;
  bool finished_ = false;
  bool failed_ = false;
  uint64_t timeout_us_ = 0;
  uint8_t pending_[500] = {};
  size_t pending_size_ = 0;
  uint64_t last_byte_us_ = 0;
  RecordingCounters counters_;
  std::string error_;
};
