// Fuzz target: the logger link (reply reception, handshake waits, the
// command loop with its retries) and the logger back end's open, sector
// read and sector write, against the logger emulator's engine whose every
// answer the input can spoil.
//
// The logger is the emulator's byte engine on the fake serial device
// (sim/logger/logger_peer_testing.h), serving a card of 8 sectors. Before
// each answer it takes one byte of the input as a fault: none, a wrong
// byte, silence, a delay, line noise, a damaged or cut reply, a raw frame of
// the input's making, another status, extra bytes; the replies of the
// open's commands may carry input bytes. When the input is used up it
// answers without faults. Byte 0 of the input sets after how many key
// polls ESC is pressed (0: never); byte 1 how many sector reads and writes
// follow the open, their sectors and kinds taken from the input.
//
// Time is virtual (runtime/clock_fake.h): the port's waits and the sleeps
// move the clock on, so the link's time-outs cost no real time and a run
// that never ends in virtual time is a hang that libFuzzer's -timeout
// reports.
//
// Checks: a sector read in which the logger made no fault succeeds, on the
// card and below the capacity it reported; no access at or above that
// capacity succeeds; a sector read that succeeds returns the card's bytes
// and a sector write that succeeds leaves its bytes on the card, unless the
// logger sent a frame that can pass its check byte with other content (a
// forged frame, which the protocol cannot tell from a true one).
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "cardaccess/card_access.h"
#include "cardaccess/logger_frame.h"
#include "cardaccess/logger_link.h"
#include "cardaccess/serial_port.h"
#include "fuzz/fuzz_support.h"
#include "runtime/clock_fake.h"
#include "runtime/log.h"
#include "runtime/operation.h"
#include "runtime/options.h"
#include "runtime/user_port.h"
#include "sim/logger/logger_peer_testing.h"

namespace {

using Bytes = std::vector<uint8_t>;

// ---- the input as a stream of choices ---------------------------------------

struct Input {
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t at = 0;
  bool empty() const { return at >= size; }
  uint8_t byte(uint8_t otherwise = 0) { return at < size ? data[at++] : otherwise; }
};
Input g_in;

// ---- the faults of the emulated logger ---------------------------------------

constexpr uint32_t kCardSectors = 8;
constexpr uint64_t kMs = 1000;  // SimAnswer times are microseconds

// Per command (cleared by the harness before each one):
int g_faults = 0;       // answers that were spoiled in any way
bool g_forged = false;  // a frame that may pass its check with other content

uint64_t g_poll_count = 0;
uint64_t g_esc_at = 0;

// One control byte (STX or ACK), perhaps spoiled.
void spoil_control(SimAnswer& answer) {
  const uint8_t control = answer.bytes[0];
  const uint8_t fault = g_in.empty() ? 0 : g_in.byte();
  switch (fault % 8) {
    case 4:
      ++g_faults;
      answer.bytes = {g_in.byte(0x15)};
      return;
    case 5:
      ++g_faults;
      answer.bytes.clear();  // silence
      return;
    case 6:
      ++g_faults;
      answer.delay_us = uint64_t(g_in.byte()) * 3 * kMs;  // up to 765 ms late
      return;
    case 7: {
      ++g_faults;
      answer.bytes.clear();
      size_t noise = 1 + g_in.byte() % 4;
      for (size_t i = 0; i < noise; ++i) answer.bytes.push_back(g_in.byte(0xAA));
      answer.bytes.push_back(control);
      return;
    }
    default: return;
  }
}

// For the open's commands an odd input byte puts input bytes into the
// reply: a version text without its zero byte, other card flags, ATA
// strings of any content, another capacity.
void odd_reply(const Bytes& request, SimReply& reply) {
  auto from_input = [] { return !g_in.empty() && (g_in.byte() & 1) != 0; };
  switch (request[3]) {
    case kCmdVersion:
      if (from_input()) {
        const size_t count = size_t(g_in.byte()) * 2;
        reply.size = 0;
        while (reply.size < count && reply.size < sizeof reply.data && !g_in.empty()) {
          reply.data[reply.size++] = g_in.byte();
        }
      }
      break;
    case kCmdCardFlags:
      if (from_input()) reply.data[0] = g_in.byte();
      break;
    case kCmdIdentify:
      if (from_input()) {
        // Words 10 to 46: serial number, firmware revision, model.
        for (size_t i = 20; i < 94 && !g_in.empty(); ++i) reply.data[i] = g_in.byte();
      }
      break;
    case kCmdCapacity:
      if (from_input()) {
        for (size_t i = 0; i < 4; ++i) reply.data[i] = g_in.byte();
      }
      break;
    default: break;
  }
}

// The reply frame, perhaps spoiled.
void spoil_reply(SimAnswer& reply) {
  Bytes& f = reply.bytes;
  const uint8_t fault = g_in.empty() ? 0 : g_in.byte();
  switch (fault % 16) {
    case 8:  // another status
      ++g_faults;
      f[3] = g_in.byte();
      seal_frame(f.data(), f.size());
      return;
    case 9:  // silence
      ++g_faults;
      f.clear();
      return;
    case 10:  // a pause inside the reply
      ++g_faults;
      reply.gap_at = g_in.byte() % 8;
      reply.gap_us = uint64_t(g_in.byte()) * 2 * kMs;
      return;
    case 11: {  // a frame of the input's making, with a fitting check byte or not
      ++g_faults;
      g_forged = true;
      const uint8_t how = g_in.byte();
      f.clear();
      f.push_back(g_in.byte());
      f.push_back(g_in.byte());
      size_t count = size_t(g_in.byte()) * 3;
      for (size_t i = 0; i < count && !g_in.empty(); ++i) f.push_back(g_in.byte());
      if (how & 1) f.push_back(frame_xor(f.data(), f.size()));
      return;
    }
    case 12: {  // one byte changed: the check byte must catch it
      ++g_faults;
      size_t at = (size_t(g_in.byte()) << 8 | g_in.byte()) % f.size();
      uint8_t flip = g_in.byte(1);
      f[at] ^= flip ? flip : 1;
      // A changed length field can make the frame end early or late; what is
      // then taken as its check byte can fit by chance.
      if (at < 2) g_forged = true;
      return;
    }
    case 13:  // the reply cut short
      ++g_faults;
      f.resize((size_t(g_in.byte()) << 8 | g_in.byte()) % f.size());
      return;
    case 14: {  // bytes after the reply
      ++g_faults;
      size_t extra = 1 + g_in.byte() % 16;
      for (size_t i = 0; i < extra; ++i) f.push_back(g_in.byte(0x55));
      return;
    }
    case 15: {  // a short length with its own fitting check byte
      ++g_faults;
      g_forged = true;
      const size_t data = f.size() - kFrameHeader - 1;
      const Bytes shorter(f.begin() + kFrameHeader, f.begin() + kFrameHeader + std::min<size_t>(data, g_in.byte() % 8));
      f = logger_reply_frame(f[2], f[3], shorter);
      return;
    }
    default: return;
  }
}

void spoil_answers(LoggerPeer& logger) {
  logger.soh_hook = [](uint64_t, SimAnswer& stx) {
    spoil_control(stx);
    return true;
  };
  logger.reply_hook = [](uint64_t, const Bytes& request, SimReply& reply) { odd_reply(request, reply); };
  logger.answer_hook = [](uint64_t, SimAnswer& ack, SimAnswer& reply) {
    spoil_control(ack);
    spoil_reply(reply);
  };
}

// ---- the user port: silent, ESC after a number of polls ---------------------

const UserPort& port() {
  static const UserPort p = {
      [](const char*) {},
      [](const char*, va_list) {},
      [](char) {},
      [](int* code) {
        ++g_poll_count;
        if (g_esc_at != 0 && g_poll_count == g_esc_at) {
          *code = kKeyEsc;
          return true;
        }
        return false;
      },
      [] { return true; },
      [](const char*) {},
  };
  return p;
}

// Bytes of an earlier command still on the line (answers later than the
// PC's time-outs) can be taken for this command's answers: replies carry a
// sequence number, but the link does not compare it, so such a stale reply
// counts like a forged one.
void start_command(LoggerPeer& logger) {
  g_faults = 0;
  g_forged = logger.sending() || !fake_serial().incoming.empty();
}

Bytes pattern(uint8_t seed) {
  Bytes sector(kSectorSize);
  for (size_t i = 0; i < kSectorSize; ++i) sector[i] = uint8_t(seed * 31 + i * 7);
  return sector;
}

std::string g_work;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_work = fuzz_support::make_work_folder("fuzz_link");
  set_user_port(&port());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  fuzz_support::WorkFolder in_work(g_work);
  g_in = Input{data, size, 2};
  g_poll_count = 0;
  g_esc_at = uint64_t(data[0]) * 7;
  const int sector_ops = data[1] % 8;

  FakeClockScope clock;
  const uint64_t started = fake_clock().now;
  reset_logger_link();
  {
    LoggerPeer logger(kCardSectors);
    logger.logger.version = "QX LOGGER V2.30";
    for (uint32_t n = 0; n < kCardSectors; ++n) logger.put_sector(n, pattern(uint8_t(n)));
    spoil_answers(logger);
    OperationScope operation;
    option_set(OptionSet::all, "driver", "****CARDHOST");
    option_set(OptionSet::all, "prompt", "0");
    option_set(OptionSet::all, "logfile", "log");
    log_open("log");
    start_command(logger);
    if (card_open()) {
      for (int op = 0; op < sector_ops; ++op) {
        const uint8_t choice = g_in.byte();
        const uint32_t sector = (choice >> 1) % (kCardSectors + 1);  // one past the card
        uint8_t buffer[kSectorSize];
        start_command(logger);
        if ((choice & 1) == 0) {
          memset(buffer, 0xEE, sizeof buffer);
          const bool ok = sector_read(buffer, sector);
          // The capacity is what the logger reported at the open, which a
          // spoiled answer may have made smaller than the card.
          const bool on_card = sector < kCardSectors && sector < card_capacity();
          if (!ok && g_faults == 0 && on_card && g_esc_at == 0) {
            fuzz_support::finding("a sector read without faults failed");
          }
          if (ok && sector >= card_capacity()) {
            fuzz_support::finding("a sector read beyond the card's capacity succeeded");
          }
          if (ok && !g_forged &&
              (sector >= kCardSectors || logger.sector(sector) != Bytes(buffer, buffer + kSectorSize))) {
            fuzz_support::finding("a sector read succeeded with other bytes than the card's");
          }
        } else {
          const Bytes written = pattern(uint8_t(choice + 101));
          memcpy(buffer, written.data(), sizeof buffer);
          const bool ok = sector_write(buffer, sector);
          if (ok && !g_forged && (sector >= kCardSectors || logger.sector(sector) != written)) {
            fuzz_support::finding("a sector write succeeded but the card holds other bytes");
          }
          if (ok && sector >= card_capacity()) {
            fuzz_support::finding("a sector write beyond the card's capacity succeeded");
          }
        }
      }
    }
  }
  // QX_FUZZ_SHOW=1 shows each run's log and virtual time, to see where inputs go.
  if (getenv("QX_FUZZ_SHOW")) {
    fprintf(stderr, "virtual time %llu ms\n", (unsigned long long)(fake_clock().now - started));
    system("cat log >&2");
  }
  unlink("log");
  return 0;
}
