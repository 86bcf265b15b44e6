// The logger's side of the link (see sim_link.h).
#include "sim/logger/sim_link.h"

#include <cstdio>

#include "cardaccess/logger_link.h"

namespace {

// The hook of a link without one.
SimLinkHook g_no_hook;

// Every command group the emulator answers.
const SimCommandGroup* const kSimCommandGroups[] = {&kSimCardCommands, &kSimFirmwareCommands};

}  // namespace

// The groups are searched in array order and the first match ends the search, so a code listed in
// two groups would be answered by the earlier one.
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

// Options and faults are copied, while the logger is held by reference and must outlive the link.
// A null hook is replaced here, so later calls through hook_ need no check.
SimLink::SimLink(SimLogger& logger, const SimLinkOptions& options, const SimFaults& faults, SimLinkHook* hook)
    : logger_(logger), hook_(hook ? hook : &g_no_hook), options_(options), faults_(faults), random_(faults.seed) {
  // One start-up try of the PC is one version query: kCommandAttempts SOHs.
  silent_sohs_ = faults.version_from > 1 ? uint64_t(faults.version_from - 1) * kCommandAttempts : 0;
}

// Ten bit times in whole microseconds, rounded down: 9600 baud gives 1041. Baud 0 gives 0, so
// bytes take no line time.
uint64_t SimLink::byte_us() const { return options_.baud ? 10000000ull / options_.baud : 0; }

bool SimLink::disturb(uint8_t& byte, uint64_t* delay_us) { return disturb_byte(faults_, random_, byte, delay_us); }

// The free time carries over between calls, so due times in a queue never decrease and its front
// is the earliest. With 1000 us per byte, two undisturbed bytes sent at 5000 on a free line are
// due at 6000 and 7000.
void SimLink::transmit(const uint8_t* bytes, size_t count, uint64_t at_us, uint64_t* line_free_us,
                       std::deque<TimedByte>* arrivals) {
  for (size_t i = 0; i < count; ++i) {
    uint8_t byte = bytes[i];
    uint64_t delay = 0;
    // A dropped byte leaves the free time alone, so the next byte takes its place on the line.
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

void SimLink::send(const SimAnswer& answer, uint64_t at_us) {
  const size_t count = answer.bytes.size();
  // The default gap_at is cut to the answer's length, which leaves the second transmit nothing to
  // send.
  const size_t gap_at = answer.gap_at < count ? answer.gap_at : count;
  const uint64_t start = at_us + answer.delay_us;
  transmit(answer.bytes.data(), gap_at, start, &output_free_us_, &output_);
  // The gap counts from the start of the answer, not from the end of its first part, so a first
  // part that takes longer than gap_us on the line hides it.
  transmit(answer.bytes.data() + gap_at, count - gap_at, start + answer.gap_us, &output_free_us_, &output_);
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
    // The byte's own due time is passed on, so answers keep their timing even when advance() is
    // called late.
    handle_byte(b.byte, b.due_us);
  }
  // While bytes are still queued, the loop above judges the pause once the next one is due.
  if (state_ != State::idle && input_.empty() && now_us - last_byte_us_ > uint64_t(options_.frame_timeout_ms) * 1000) {
    if (state_ == State::frame) {
      ++counters_.timeouts;
      if (options_.verbose) std::fprintf(stderr, "qx-logger-sim: request stopped after %zu bytes\n", frame_size_);
    }
    state_ = State::idle;
  }
}

void SimLink::handle_byte(uint8_t byte, uint64_t at_us) {
  // Noise and discarded bytes count too, so the discard state ends only after a full
  // frame_timeout_ms without a byte.
  last_byte_us_ = at_us;
  switch (state_) {
    case State::idle:
      if (byte != kSoh) return;  // line noise between exchanges
      ++counters_.sohs;
      if (silent_sohs_ > 0) {
        --silent_sohs_;  // the logger is not ready yet
        return;
      }
      // SOHs swallowed during start-up are included in this number.
      if (faults_.no_stx.contains(counters_.sohs)) return;
      {
        SimAnswer stx;
        stx.bytes = {kStx};
        const bool listen = hook_->on_soh(counters_.sohs, stx);
        send(stx, at_us);
        if (!listen) return;
      }
      state_ = State::frame;
      frame_size_ = 0;
      return;
    case State::discard: return;
    case State::frame: break;
  }
  frame_[frame_size_++] = byte;
  if (frame_size_ == 2) {
    size_t length = frame_length(frame_);
    // This must be checked before more bytes are stored, because the store above has no bound of
    // its own.
    if (length < kFrameHeader || length > sizeof frame_ - 1) {
      // No request has this length; wait for the line to fall quiet.
      ++counters_.refused;
      state_ = State::discard;
      return;
    }
  }
  if (frame_complete(frame_, frame_size_)) {
    state_ = State::idle;
    handle_frame(at_us);
  }
}

void SimLink::handle_frame(uint64_t at_us) {
  if (frame_xor(frame_, frame_size_) != 0) {
    // A damaged request gets no ACK; the PC times out and tries again.
    ++counters_.refused;
    if (options_.verbose) std::fprintf(stderr, "qx-logger-sim: refused request (check byte)\n");
    return;
  }
  uint64_t n = ++counters_.requests;
  // The request is counted, but its command does not run.
  if (faults_.no_ack.contains(n)) return;

  SimRequest request = {frame_[3], frame_ + kFrameHeader, frame_size_ - kFrameHeader - 1};
  SimReply reply;
  const bool xor_pass = faults_.xor_pass.contains(n);
  if (xor_pass && request.code == kCmdWriteSector && request.size > kSectorParams) {
    // The bytes change inside frame_ before the command runs, so on_reply() sees the changed data
    // as well.
    xor_pass_bytes(faults_, frame_ + kFrameHeader + kSectorParams, request.size - kSectorParams);
  }
  sim_dispatch(logger_, request, reply);
  if (xor_pass && request.code != kCmdWriteSector) xor_pass_bytes(faults_, reply.data, reply.size);
  if (reply.status == kStatusOk && faults_.status10.contains(n)) reply.status = kStatusOkToo;
  // This comes after the status 10 fault and wins when both name the same request. The command has
  // already run, so its effects on the logger remain.
  if (faults_.fail_status.contains(n)) reply.status = faults_.fail_code;
  hook_->on_reply(n, frame_, frame_size_, reply);
  if (options_.verbose) {
    std::fprintf(stderr, "qx-logger-sim: #%llu seq %u command 0x%02X -> status %u, %zu bytes\n", (unsigned long long)n,
                 frame_[2], request.code, reply.status, reply.size);
  }

  SimAnswer ack, answer;
  ack.bytes = {kAck};
  answer.bytes.resize(kFrameHeader + reply.size + 1);
  put_frame(answer.bytes.data(), answer.bytes.size(), frame_[2], reply.status, reply.data, reply.size);
  // Flipping bits after the frame is built spoils only the check byte.
  if (faults_.wrong_check.contains(n)) answer.bytes.back() ^= 0xA5;
  if (faults_.late.contains(n)) answer.delay_us = uint64_t(faults_.late_ms) * 1000;
  hook_->on_answer(n, ack, answer);
  // Both answers share one output line, so the ACK must be queued first or it would wait behind a
  // late reply.
  send(ack, at_us);
  send(answer, at_us);
}

size_t SimLink::take_output(uint8_t* out, size_t max, uint64_t now_us) {
  size_t n = 0;
  // Bytes beyond `max` stay queued for the next call.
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
    // The extra microsecond matches the strict comparison in advance(): with 200 ms, a wake-up
    // exactly 200000 us after the last byte would not yet time out.
    uint64_t timeout = last_byte_us_ + uint64_t(options_.frame_timeout_ms) * 1000 + 1;
    if (timeout < next) next = timeout;
  }
  return next;
}
