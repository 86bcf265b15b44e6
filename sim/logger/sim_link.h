// The logger's side of the link, as a byte engine without any I/O: the
// program feeds it the bytes read from the line and writes out the bytes it
// hands back when they are due.
//
//   idle --SOH--> send STX, collect a request frame
//   frame complete, check byte right --> ACK, run the command, reply frame
//   check byte wrong, or no byte for `frame_timeout_ms` --> back to idle
//
// With a baud rate set, bytes take 10 bit times each on the line in both
// directions. Faults apply as configured in SimFaults; a SimLinkHook (tests
// and fuzz targets) then sees every answer and may change it further.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "cardaccess/logger_frame.h"
#include "sim/logger/sim_commands.h"
#include "sim/logger/sim_faults.h"

struct SimLinkOptions {
  uint32_t baud = 0;                // 0: as fast as the line takes them
  uint32_t frame_timeout_ms = 200;  // wait for the rest of a request
  bool verbose = false;             // one line per exchange on stderr
};

// One answer of the logger on its way to the line: its bytes (none is
// silence), and when they go.
struct SimAnswer {
  std::vector<uint8_t> bytes;
  uint64_t delay_us = 0;     // after the byte that it answers
  size_t gap_at = SIZE_MAX;  // from this byte on, the bytes come
  uint64_t gap_us = 0;       // this much later
};

// Sees the exchanges of a SimLink and may change what the logger answers,
// beyond the faults of SimFaults (which have been applied already). Every
// method may leave its arguments alone.
class SimLinkHook {
 public:
  virtual ~SimLinkHook() = default;
  // SOH number `soh` (from 1) is to be answered with `stx`, which goes out
  // as the hook leaves it. Returns whether the logger then takes a request
  // frame (false: it stays idle, as if it had not heard the SOH).
  virtual bool on_soh(uint64_t soh, SimAnswer& stx) { return true; }
  // Request number `number` arrived whole with a right check byte (`frame`,
  // `size` bytes with the check byte) and its command has run: `reply`.
  virtual void on_reply(uint64_t number, const uint8_t* frame, size_t size, SimReply& reply) {}
  // The ACK and the reply frame of request `number` as they go out.
  virtual void on_answer(uint64_t number, SimAnswer& ack, SimAnswer& reply) {}
};

struct SimLinkCounters {
  uint64_t sohs = 0;
  uint64_t requests = 0;  // complete frames with a right check byte
  uint64_t refused = 0;   // frames with a wrong check byte or length
  uint64_t timeouts = 0;  // requests that stopped arriving
};

class SimLink {
 public:
  // `hook` (may be null) must outlive the link.
  SimLink(SimLogger& logger, const SimLinkOptions& options, const SimFaults& faults, SimLinkHook* hook = nullptr);

  // Bytes read from the line at `now_us` (microseconds of a steady clock).
  void receive(const uint8_t* bytes, size_t count, uint64_t now_us);
  // Handles what is due at `now_us`: arrived bytes and time-outs.
  void advance(uint64_t now_us);
  // Moves the output bytes due at `now_us` into `out`; returns their number.
  size_t take_output(uint8_t* out, size_t max, uint64_t now_us);
  // The next time at which advance() or take_output() has work (UINT64_MAX:
  // none).
  uint64_t next_event_us() const;

  const SimLinkCounters& counters() const { return counters_; }

 private:
  struct TimedByte {
    uint8_t byte;
    uint64_t due_us;
  };
  enum class State { idle, frame, discard };

  void handle_byte(uint8_t byte, uint64_t at_us);
  void handle_frame(uint64_t at_us);
  void send(const SimAnswer& answer, uint64_t at_us);
  // Puts bytes on one direction of the line, disturbed by the faults.
  void transmit(const uint8_t* bytes, size_t count, uint64_t at_us, uint64_t* line_free_us,
                std::deque<TimedByte>* arrivals);
  uint64_t byte_us() const;
  bool disturb(uint8_t& byte, uint64_t* delay_us);  // false: dropped

  SimLogger& logger_;
  SimLinkHook* hook_;
  SimLinkOptions options_;
  SimFaults faults_;
  SimRandom random_;
  State state_ = State::idle;
  uint8_t frame_[kRequestFrameMax] = {};
  size_t frame_size_ = 0;
  uint64_t last_byte_us_ = 0;
  std::deque<TimedByte> input_;
  std::deque<TimedByte> output_;
  uint64_t input_free_us_ = 0;   // when the line towards us is free
  uint64_t output_free_us_ = 0;  // when the line towards the PC is free
  uint64_t silent_sohs_ = 0;     // SOHs ignored until the version answers
  SimLinkCounters counters_;
};
