// Fuzz target: the logger link (reply reception, handshake waits, the
// command loop with its retries) and the logger back end's open, sector
// read and sector write, against an emulated logger whose every answer the
// input can spoil.
//
// The emulated logger keeps a small card in memory and answers as the real
// one does: STX after SOH, ACK after a whole request frame, then the reply
// frame. Before each answer it takes one byte of the input as a fault: none,
// a wrong byte, silence, a delay, line noise, a damaged or cut reply, a raw
// frame of the input's making, another status, extra bytes; the replies of
// the open's commands may carry input bytes. When the input is used up it
// answers without faults. Byte 0 of the input sets after how
// many key polls ESC is pressed (0: never); byte 1 how many sector reads
// and writes follow the open, their sectors and kinds taken from the input.
//
// Time is virtual: on the fuzzing thread, while a run is in progress,
// clock_gettime(CLOCK_MONOTONIC*) and nanosleep use a counter that the
// port's waits and the sleeps advance, so the link's time-outs cost no real
// time and a run that never ends in virtual time is a hang that libFuzzer's
// -timeout reports.
//
// Checks: a sector read in which the logger made no fault succeeds; a
// sector read that succeeds returns the card's bytes and a sector write
// that succeeds leaves its bytes on the card, unless the logger sent a frame
// that can pass its check byte with other content (a forged frame, which
// the protocol cannot tell from a true one).
#include <pthread.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "cardaccess/card_access.h"
#include "cardaccess/logger_link.h"
#include "cardaccess/serial_port.h"
#include "fuzz/fuzz_support.h"
#include "runtime/log.h"
#include "runtime/operation.h"
#include "runtime/options.h"
#include "runtime/user_port.h"

// ---- virtual time ----------------------------------------------------------

namespace {
bool g_virtual = false;
pthread_t g_fuzz_thread;
uint64_t g_now_ns = 0;

bool virtual_here() { return g_virtual && pthread_equal(pthread_self(), g_fuzz_thread); }
void advance_ns(uint64_t ns) { g_now_ns += ns; }
}  // namespace

extern "C" int clock_gettime(clockid_t clock, struct timespec* ts) {
  if (virtual_here() && (clock == CLOCK_MONOTONIC || clock == CLOCK_MONOTONIC_COARSE ||
                         clock == CLOCK_MONOTONIC_RAW || clock == CLOCK_BOOTTIME)) {
    ts->tv_sec = time_t(g_now_ns / 1000000000u);
    ts->tv_nsec = long(g_now_ns % 1000000000u);
    return 0;
  }
  return int(syscall(SYS_clock_gettime, clock, ts));
}

extern "C" int nanosleep(const struct timespec* request, struct timespec* remaining) {
  if (virtual_here()) {
    advance_ns(uint64_t(request->tv_sec) * 1000000000u + uint64_t(request->tv_nsec));
    return 0;
  }
  return int(syscall(SYS_nanosleep, request, remaining));
}

namespace {

// ---- the input as a stream of choices ---------------------------------------

struct Input {
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t at = 0;
  bool empty() const { return at >= size; }
  uint8_t byte(uint8_t otherwise = 0) { return at < size ? data[at++] : otherwise; }
};
Input g_in;

// ---- the emulated logger ----------------------------------------------------

constexpr uint32_t kCardSectors = 8;
constexpr size_t kSector = 512;

struct Pending {
  uint64_t due_ns;
  uint8_t byte;
};

struct Logger {
  uint8_t card[kCardSectors][kSector];
  std::deque<Pending> line;       // bytes on their way to the PC, in order
  std::vector<uint8_t> request;   // the request frame being received
  bool in_frame = false;          // SOH answered, frame expected
  uint8_t last_sequence = 0;
  // Per command (cleared by the harness before each one):
  int faults = 0;                 // answers that were spoiled in any way
  bool forged = false;            // a frame that may pass its check with other content
};
Logger g_logger;

uint64_t g_poll_count = 0;
uint64_t g_esc_at = 0;

void send_at(uint64_t due_ns, uint8_t byte) {
  // Bytes keep their order on the line even when an earlier one is delayed.
  if (!g_logger.line.empty() && g_logger.line.back().due_ns > due_ns) due_ns = g_logger.line.back().due_ns;
  g_logger.line.push_back({due_ns, byte});
}
void send_bytes(const std::vector<uint8_t>& bytes, uint64_t gap_ns = 0, size_t gap_after = SIZE_MAX) {
  uint64_t due = g_now_ns;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i == gap_after) due += gap_ns;
    send_at(due, bytes[i]);
  }
}

uint8_t xor_of(const uint8_t* bytes, size_t count) {
  uint8_t x = 0;
  for (size_t i = 0; i < count; ++i) x ^= bytes[i];
  return x;
}

// One control byte (STX or ACK), perhaps spoiled.
void answer_control(uint8_t byte) {
  const uint8_t fault = g_in.empty() ? 0 : g_in.byte();
  switch (fault % 8) {
    case 4:
      ++g_logger.faults;
      send_bytes({g_in.byte(0x15)});
      return;
    case 5:
      ++g_logger.faults;
      return;  // silence
    case 6:
      ++g_logger.faults;
      send_at(g_now_ns + uint64_t(g_in.byte()) * 3000000u, byte);  // up to 765 ms late
      return;
    case 7: {
      ++g_logger.faults;
      size_t noise = 1 + g_in.byte() % 4;
      for (size_t i = 0; i < noise; ++i) send_bytes({g_in.byte(0xAA)});
      send_bytes({byte});
      return;
    }
    default:
      send_bytes({byte});
  }
}

// The reply frame the real logger would give for `request`.
std::vector<uint8_t> correct_reply(const std::vector<uint8_t>& request, uint8_t* status) {
  std::vector<uint8_t> data;
  *status = 0;
  const uint8_t command = request.size() > 3 ? request[3] : 0;
  auto sector_of = [&]() -> uint32_t {
    return request.size() >= 10 ? uint32_t(request[6]) | uint32_t(request[7]) << 8 | uint32_t(request[8]) << 16 |
                                      uint32_t(request[9]) << 24
                                : 0xFFFFFFFFu;
  };
  // For the open's commands an odd input byte puts input bytes into the
  // reply: a version text without its zero byte, other card flags, ATA
  // strings of any content, another capacity.
  auto from_input = [] { return !g_in.empty() && (g_in.byte() & 1) != 0; };
  switch (command) {
    case kCmdVersion: {
      const char text[] = "QX LOGGER V2.30";
      data.assign(text, text + sizeof text);
      if (from_input()) {
        data.clear();
        size_t count = size_t(g_in.byte()) * 2;
        for (size_t i = 0; i < count && !g_in.empty(); ++i) data.push_back(g_in.byte());
      }
      break;
    }
    case kCmdCardFlags:
      data.push_back(from_input() ? g_in.byte() : 0);
      break;
    case kCmdIdentify:
      data.resize(kSector, ' ');
      if (from_input()) {
        // Words 10 to 46: serial number, firmware revision, model.
        for (size_t i = 20; i < 94 && !g_in.empty(); ++i) data[i] = g_in.byte();
      }
      break;
    case kCmdCapacity:
      data = {uint8_t(kCardSectors), 0, 0, 0};
      if (from_input()) {
        for (uint8_t& b : data) b = g_in.byte();
      }
      break;
    case kCmdReadSector: {
      uint32_t n = sector_of();
      if (n < kCardSectors) {
        data.assign(g_logger.card[n], g_logger.card[n] + kSector);
      } else {
        *status = 5;
      }
      break;
    }
    case kCmdWriteSector: {
      uint32_t n = sector_of();
      if (n < kCardSectors && request.size() >= 10 + kSector) {
        memcpy(g_logger.card[n], request.data() + 10, kSector);
      } else {
        *status = 5;
      }
      break;
    }
    default:
      break;
  }
  return data;
}

std::vector<uint8_t> frame(uint8_t sequence, uint8_t status, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> f(4);
  const size_t length = 4 + data.size();
  f[0] = uint8_t(length);
  f[1] = uint8_t(length >> 8);
  f[2] = sequence;
  f[3] = status;
  f.insert(f.end(), data.begin(), data.end());
  f.push_back(xor_of(f.data(), f.size()));
  return f;
}

void answer_request() {
  const std::vector<uint8_t>& request = g_logger.request;
  // A request that fails its own check gets no reply after the ACK; the
  // real logger would ignore it as well.
  const bool intact = xor_of(request.data(), request.size()) == 0;
  answer_control(kAck);
  if (!intact) return;
  uint8_t status = 0;
  std::vector<uint8_t> data = correct_reply(request, &status);
  const uint8_t sequence = request[2];
  const uint8_t fault = g_in.empty() ? 0 : g_in.byte();
  switch (fault % 16) {
    case 8:  // another status
      ++g_logger.faults;
      status = g_in.byte();
      break;
    case 9:  // silence
      ++g_logger.faults;
      return;
    case 10: {  // a pause inside the reply
      ++g_logger.faults;
      size_t after = g_in.byte() % 8;
      send_bytes(frame(sequence, status, data), uint64_t(g_in.byte()) * 2000000u, after);
      return;
    }
    case 11: {  // a frame of the input's making, with a fitting check byte or not
      ++g_logger.faults;
      g_logger.forged = true;
      const uint8_t how = g_in.byte();
      std::vector<uint8_t> f;
      f.push_back(g_in.byte());
      f.push_back(g_in.byte());
      size_t count = size_t(g_in.byte()) * 3;
      for (size_t i = 0; i < count && !g_in.empty(); ++i) f.push_back(g_in.byte());
      if (how & 1) f.push_back(xor_of(f.data(), f.size()));
      send_bytes(f);
      return;
    }
    case 12: {  // one byte changed: the check byte must catch it
      ++g_logger.faults;
      std::vector<uint8_t> f = frame(sequence, status, data);
      size_t at = (size_t(g_in.byte()) << 8 | g_in.byte()) % f.size();
      uint8_t flip = g_in.byte(1);
      f[at] ^= flip ? flip : 1;
      // A changed length field can make the frame end early or late; what is
      // then taken as its check byte can fit by chance.
      if (at < 2) g_logger.forged = true;
      send_bytes(f);
      return;
    }
    case 13: {  // the reply cut short
      ++g_logger.faults;
      std::vector<uint8_t> f = frame(sequence, status, data);
      f.resize((size_t(g_in.byte()) << 8 | g_in.byte()) % f.size());
      send_bytes(f);
      return;
    }
    case 14: {  // bytes after the reply
      ++g_logger.faults;
      std::vector<uint8_t> f = frame(sequence, status, data);
      size_t extra = 1 + g_in.byte() % 16;
      for (size_t i = 0; i < extra; ++i) f.push_back(g_in.byte(0x55));
      send_bytes(f);
      return;
    }
    case 15: {  // a short length with its own fitting check byte
      ++g_logger.faults;
      g_logger.forged = true;
      std::vector<uint8_t> shorter(data.begin(), data.begin() + std::min<size_t>(data.size(), g_in.byte() % 8));
      send_bytes(frame(sequence, status, shorter));
      return;
    }
    default:
      break;
  }
  send_bytes(frame(sequence, status, data));
}

// What the PC writes drives the emulated logger.
void logger_receives(const uint8_t* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const uint8_t b = bytes[i];
    if (!g_logger.in_frame) {
      if (b == kSoh) {
        g_logger.in_frame = true;
        g_logger.request.clear();
        answer_control(kStx);
      }
      continue;
    }
    g_logger.request.push_back(b);
    std::vector<uint8_t>& r = g_logger.request;
    if (r.size() >= 2) {
      const size_t length = size_t(r[0]) | size_t(r[1]) << 8;
      if (length < 4 || length > kRequestFrameMax - 1) {
        g_logger.in_frame = false;  // nonsense: wait for the next SOH
      } else if (r.size() == length + 1) {
        g_logger.in_frame = false;
        answer_request();
      }
    }
  }
}

// ---- the serial device over the emulated logger -----------------------------

bool dev_open(const char*, uint32_t, const char*) { return true; }
bool dev_write(const void* bytes, size_t count) {
  logger_receives(static_cast<const uint8_t*>(bytes), count);
  return true;
}
bool dev_read_byte(uint8_t* byte) {
  if (g_logger.line.empty() || g_logger.line.front().due_ns > g_now_ns) return false;
  *byte = g_logger.line.front().byte;
  g_logger.line.pop_front();
  return true;
}
void dev_wait(int max_ms) {
  const uint64_t until = g_now_ns + uint64_t(max_ms) * 1000000u;
  if (!g_logger.line.empty() && g_logger.line.front().due_ns <= until) {
    if (g_logger.line.front().due_ns > g_now_ns) g_now_ns = g_logger.line.front().due_ns;
    return;
  }
  g_now_ns = until;
}
// Only what has arrived is discarded; bytes still on the line come later.
// The PC purges before every attempt, after its own time-outs; the logger
// has given up on a half-received frame by then as well.
void dev_purge() {
  g_logger.in_frame = false;
  while (!g_logger.line.empty() && g_logger.line.front().due_ns <= g_now_ns) g_logger.line.pop_front();
}
bool dev_set_rts(bool) { return true; }
void dev_close() {}

const SerialDevice kDevice = {dev_open, dev_write, dev_read_byte, dev_wait, dev_purge, dev_set_rts, dev_close};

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
void start_command() {
  g_logger.faults = 0;
  g_logger.forged = !g_logger.line.empty();
}

void pattern(uint8_t* buffer, uint8_t seed) {
  for (size_t i = 0; i < kSector; ++i) buffer[i] = uint8_t(seed * 31 + i * 7);
}

std::string g_work;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_work = fuzz_support::make_work_folder("fuzz_link");
  g_fuzz_thread = pthread_self();
  set_user_port(&port());
  set_serial_device(&kDevice);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  fuzz_support::WorkFolder in_work(g_work);
  g_in = Input{data, size, 2};
  g_logger.line.clear();
  g_logger.request.clear();
  g_logger.in_frame = false;
  for (uint32_t n = 0; n < kCardSectors; ++n) pattern(g_logger.card[n], uint8_t(n));
  g_poll_count = 0;
  g_esc_at = uint64_t(data[0]) * 7;
  const int sector_ops = data[1] % 8;

  g_now_ns = 1000000000u;
  g_virtual = true;
  reset_logger_link();
  {
    OperationScope operation;
    option_set(OptionSet::all, "driver", "****CARDHOST");
    option_set(OptionSet::all, "prompt", "0");
    option_set(OptionSet::all, "logfile", "log");
    log_open("log");
    start_command();
    if (card_open()) {
      for (int op = 0; op < sector_ops; ++op) {
        const uint8_t choice = g_in.byte();
        const uint32_t sector = (choice >> 1) % (kCardSectors + 1);  // one past the card
        uint8_t buffer[kSector];
        start_command();
        if ((choice & 1) == 0) {
          memset(buffer, 0xEE, sizeof buffer);
          const bool ok = sector_read(buffer, sector);
          if (!ok && g_logger.faults == 0 && sector < kCardSectors && g_esc_at == 0) {
            fuzz_support::finding("a sector read without faults failed");
          }
          if (ok && !g_logger.forged && (sector >= kCardSectors || memcmp(buffer, g_logger.card[sector], kSector))) {
            fuzz_support::finding("a sector read succeeded with other bytes than the card's");
          }
        } else {
          pattern(buffer, uint8_t(choice + 101));
          const bool ok = sector_write(buffer, sector);
          if (ok && !g_logger.forged && (sector >= kCardSectors || memcmp(buffer, g_logger.card[sector], kSector))) {
            fuzz_support::finding("a sector write succeeded but the card holds other bytes");
          }
        }
      }
    }
  }
  port_close();
  g_virtual = false;
  // QX_FUZZ_SHOW=1 shows each run's log and virtual time, to see where inputs go.
  if (getenv("QX_FUZZ_SHOW")) {
    fprintf(stderr, "virtual time %llu ms\n", (unsigned long long)(g_now_ns / 1000000u - 1000));
    system("cat log >&2");
  }
  unlink("log");
  return 0;
}
