// The logger's side of the link (see sim_link.h).
#include "sim/logger/sim_link.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr uint8_t kSoh = 0x01;
constexpr uint8_t kStx = 0x02;
constexpr uint8_t kAck = 0x06;
constexpr uint8_t kWriteSector = 0x0D;
// Attempts the PC makes per command: the version query of one start-up try.
constexpr uint64_t kAttemptsPerTry = 10;

// Every command group the emulator answers.
const SimCommandGroup* const kSimCommandGroups[] = {&kSimCardCommands, &kSimFirmwareCommands};

}  // namespace

void sim_dispatch(SimLogger& logger, const SimRequest& request, SimReply& reply) {
  for (const SimCommandGroup* group : kSimCommandGroups) {
    for (size_t i = 0; i < group->count; ++i) {
      if (group->commands[i].code == request.code) {
        group->commands[i].handler(logger, request, reply);
        return;
      }
    }
  }
  reply.status = kSimUnknownCommand;
}

SimLink::SimLink(SimLogger& logger, const SimLinkOptions& options, const SimFaults& faults)
    : logger_(logger), options_(options), faults_(faults), random_(faults.seed) {
  silent_sohs_ = faults.version_from > 1 ? uint64_t(faults.version_from - 1) * kAttemptsPerTry : 0;
}

uint64_t SimLink::byte_us() const { return options_.baud ? 10000000ull / options_.baud : 0; }

bool SimLink::disturb(uint8_t& byte, uint64_t* delay_us) { return disturb_byte(faults_, random_, byte, delay_us); }

void SimLink::transmit(const uint8_t* bytes, size_t count, uint64_t at_us, uint64_t* line_free_us,
                       std::deque<TimedByte>* arrivals) {
  for (size_t i = 0; i < count; ++i) {
    uint8_t byte = bytes[i];
    uint64_t delay = 0;
    if (!disturb(byte, &delay)) continue;
    // A byte is complete one byte time after the line was free for it; a
    // held-back byte holds up the ones behind it.
    uint64_t start = (*line_free_us > at_us ? *line_free_us : at_us) + delay;
    *line_free_us = start + byte_us();
    arrivals->push_back({byte, *line_free_us});
  }
}

void SimLink::receive(const uint8_t* bytes, size_t count, uint64_t now_us) {
  transmit(bytes, count, now_us, &input_free_us_, &input_);
}

void SimLink::send(const uint8_t* bytes, size_t count, uint64_t at_us) {
  transmit(bytes, count, at_us, &output_free_us_, &output_);
}

void SimLink::advance(uint64_t now_us) {
  while (!input_.empty() && input_.front().due_us <= now_us) {
    TimedByte b = input_.front();
    input_.pop_front();
    // A request that stopped arriving before this byte came is abandoned,
    // so that the PC's next SOH starts a new exchange.
    if (state_ != State::idle && b.due_us - last_byte_us_ > uint64_t(options_.frame_timeout_ms) * 1000) {
      if (state_ == State::frame) ++counters_.timeouts;
      state_ = State::idle;
    }
    handle_byte(b.byte, b.due_us);
  }
  if (state_ != State::idle && input_.empty() && now_us - last_byte_us_ > uint64_t(options_.frame_timeout_ms) * 1000) {
    if (state_ == State::frame) {
      ++counters_.timeouts;
      if (options_.verbose) std::fprintf(stderr, "qx-logger-sim: request stopped after %zu bytes\n", frame_size_);
    }
    state_ = State::idle;
  }
}

void SimLink::handle_byte(uint8_t byte, uint64_t at_us) {
  last_byte_us_ = at_us;
  switch (state_) {
    case State::idle:
      if (byte != kSoh) return;  // line noise between exchanges
      ++counters_.sohs;
      if (silent_sohs_ > 0) {
        --silent_sohs_;  // the logger is not ready yet
        return;
      }
      if (faults_.no_stx.contains(counters_.sohs)) return;
      send(&kStx, 1, at_us);
      state_ = State::frame;
      frame_size_ = 0;
      return;
    case State::discard:
      return;
    case State::frame:
      break;
  }
  frame_[frame_size_++] = byte;
  if (frame_size_ == 2) {
    size_t length = size_t(frame_[0] | frame_[1] << 8);
    if (length < 4 || length > sizeof frame_ - 1) {
      // No request has this length; wait for the line to fall quiet.
      ++counters_.refused;
      state_ = State::discard;
      return;
    }
  }
  if (frame_size_ >= 2 && frame_size_ > size_t(frame_[0] | frame_[1] << 8)) {
    state_ = State::idle;
    handle_frame(at_us);
  }
}

void SimLink::handle_frame(uint64_t at_us) {
  uint8_t check = 0;
  for (size_t i = 0; i < frame_size_; ++i) check ^= frame_[i];
  if (check != 0) {
    // A damaged request gets no ACK; the PC times out and tries again.
    ++counters_.refused;
    if (options_.verbose) std::fprintf(stderr, "qx-logger-sim: refused request (check byte)\n");
    return;
  }
  uint64_t n = ++counters_.requests;
  if (faults_.no_ack.contains(n)) return;
  send(&kAck, 1, at_us);

  SimRequest request = {frame_[3], frame_ + 4, frame_size_ - 5};
  SimReply reply;
  const bool xor_pass = faults_.xor_pass.contains(n);
  if (xor_pass && request.code == kWriteSector && request.size > 6) xor_pass_bytes(faults_, frame_ + 10, request.size - 6);
  sim_dispatch(logger_, request, reply);
  if (xor_pass && request.code != kWriteSector) xor_pass_bytes(faults_, reply.data, reply.size);
  if (reply.status == 0 && faults_.status10.contains(n)) reply.status = 10;
  if (faults_.fail_status.contains(n)) reply.status = faults_.fail_code;
  if (options_.verbose) {
    std::fprintf(stderr, "qx-logger-sim: #%llu seq %u command 0x%02X -> status %u, %zu bytes\n", (unsigned long long)n,
                 frame_[2], request.code, reply.status, reply.size);
  }

  uint8_t out[4 + sizeof reply.data + 1];
  size_t length = 4 + reply.size;
  out[0] = uint8_t(length);
  out[1] = uint8_t(length >> 8);
  out[2] = frame_[2];
  out[3] = reply.status;
  std::memcpy(out + 4, reply.data, reply.size);
  uint8_t sum = 0;
  for (size_t i = 0; i < length; ++i) sum ^= out[i];
  out[length] = faults_.wrong_check.contains(n) ? uint8_t(sum ^ 0xA5) : sum;
  uint64_t when = at_us;
  if (faults_.late.contains(n)) when += uint64_t(faults_.late_ms) * 1000;
  send(out, length + 1, when);
}

size_t SimLink::take_output(uint8_t* out, size_t max, uint64_t now_us) {
  size_t n = 0;
  while (n < max && !output_.empty() && output_.front().due_us <= now_us) {
    out[n++] = output_.front().byte;
    output_.pop_front();
  }
  return n;
}

uint64_t SimLink::next_event_us() const {
  uint64_t next = UINT64_MAX;
  if (!input_.empty()) next = input_.front().due_us;
  if (!output_.empty() && output_.front().due_us < next) next = output_.front().due_us;
  if (state_ != State::idle) {
    uint64_t timeout = last_byte_us_ + uint64_t(options_.frame_timeout_ms) * 1000 + 1;
    if (timeout < next) next = timeout;
  }
  return next;
}
