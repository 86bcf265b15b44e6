// For tests and fuzz targets: the logger emulator's byte engine (sim_link.h)
// as the peer of the PC-side links, on the fake serial device.
//
//   FakeClockScope clock;      // the link's waits then cost no real time
//   LoggerPeer peer;           // a logger with a blank card of 64 sectors
//   ... link_open(), link_command(...) ...
//   peer.requests()            // every request frame the logger took
//
// What the PC writes goes into the engine at once; what the engine sends
// lands in the fake's incoming bytes when it is due on the runtime's clock.
// The logger answers as the emulator does: its card (in memory), version
// text, identity and card flags are in `logger`, its line faults in the
// SimFaults given to the constructor. A test changes single answers through
// the three hook functions, which see every exchange as SimLinkHook does.
//
// Header only, so that neither the emulator's library nor the card access
// library carries test code.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "cardaccess/logger_frame.h"
#include "cardaccess/serial_fake.h"
#include "cardaccess/serial_port.h"
#include "runtime/clock.h"
#include "sim/logger/sim_commands.h"
#include "sim/logger/sim_link.h"

class LoggerPeer : private SimLinkHook {
 public:
  using Bytes = std::vector<uint8_t>;

  explicit LoggerPeer(uint32_t card_sectors = 64, const SimFaults& faults = SimFaults())
      : link_(logger, SimLinkOptions(), faults, this) {
    logger.card.fd = memfd_create("qx-logger-peer-card", MFD_CLOEXEC);
    if (logger.card.fd >= 0 && ftruncate(logger.card.fd, off_t(card_sectors) * kSectorSize) == 0) {
      logger.card.sectors = card_sectors;
    }
    reset_fake_serial();
    set_serial_device(&fake_serial_device());
    fake_serial().on_write = [this](const uint8_t* bytes, size_t count) {
      link_.receive(bytes, count, now_us());
      deliver();
    };
    fake_serial().on_wait = [this] { deliver(); };
  }
  ~LoggerPeer() override {
    port_close();
    set_serial_device(nullptr);
    reset_fake_serial();
    sim_card_close(logger.card);
  }
  LoggerPeer(const LoggerPeer&) = delete;
  LoggerPeer& operator=(const LoggerPeer&) = delete;

  // The logger's state: card, version text, identity, flags.
  SimLogger logger;

  // Hooks of single exchanges (see SimLinkHook); unset ones change nothing.
  std::function<bool(uint64_t soh, SimAnswer& stx)> soh_hook;
  std::function<void(uint64_t number, const Bytes& request, SimReply& reply)> reply_hook;
  std::function<void(uint64_t number, SimAnswer& ack, SimAnswer& reply)> answer_hook;

  // Every request frame (with its check byte) that arrived whole with a
  // right check byte, in order.
  const std::vector<Bytes>& requests() const { return requests_; }
  // The command codes of requests().
  Bytes commands() const {
    Bytes codes;
    for (const Bytes& r : requests_) codes.push_back(r[3]);
    return codes;
  }
  uint64_t sohs() const { return link_.counters().sohs; }

  Bytes sector(uint32_t n) const {
    Bytes bytes(kSectorSize);
    sim_card_read(logger.card, n, bytes.data());
    return bytes;
  }
  void put_sector(uint32_t n, const Bytes& bytes) { sim_card_write(logger.card, n, bytes.data()); }

  // Whether anything the logger sent has still to arrive.
  bool sending() { return link_.next_event_us() != UINT64_MAX; }

 private:
  static uint64_t now_us() { return monotonic_ms() * 1000; }

  // Lets the engine handle what is due and moves its due output onto the line.
  void deliver() {
    const uint64_t now = now_us();
    link_.advance(now);
    uint8_t buffer[kReplyFrameMax];
    size_t n;
    while ((n = link_.take_output(buffer, sizeof buffer, now)) > 0) {
      fake_serial().incoming.insert(fake_serial().incoming.end(), buffer, buffer + n);
    }
  }

  bool on_soh(uint64_t soh, SimAnswer& stx) override { return soh_hook ? soh_hook(soh, stx) : true; }
  void on_reply(uint64_t number, const uint8_t* frame, size_t size, SimReply& reply) override {
    requests_.emplace_back(frame, frame + size);
    if (reply_hook) reply_hook(number, requests_.back(), reply);
  }
  void on_answer(uint64_t number, SimAnswer& ack, SimAnswer& reply) override {
    if (answer_hook) answer_hook(number, ack, reply);
  }

  SimLink link_;
  std::vector<Bytes> requests_;
};

// Faults of one kind on the requests `events` names (EventSelector syntax),
// e.g. logger_faults(&SimFaults::no_stx, "all").
inline SimFaults logger_faults(EventSelector SimFaults::*selector, const char* events) {
  SimFaults faults;
  (faults.*selector).parse(events);
  return faults;
}

// A reply frame of any length (also beyond kReplyFrameMax), for hooks that
// send their own.
inline std::vector<uint8_t> logger_reply_frame(uint8_t sequence, uint8_t status, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> frame(kFrameHeader + data.size() + 1);
  put_frame(frame.data(), frame.size(), sequence, status, data.data(), data.size());
  return frame;
}
