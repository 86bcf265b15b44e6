// The recording mode on a real line (see recording_line.h).
#include "sim/logger/recording_line.h"

#include <errno.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "sim/logger/sim_clock.h"
#include "sim/logger/sim_line_wait.h"

namespace {

// Runs the recording engine on a real line: it opens a card image and starts a recording on it,
// gives the line the card's serial format, and feeds the arriving bytes with their times to the
// engine. recording_open has to succeed before recording_run, which expects a started recording.
// The run loop ends timed-out records, sets RTS to the level the engine asks for and waits for
// bytes; after a stop it drains the line, finishes the recording and reports the result.
struct Speed {
  uint32_t baud;
  speed_t value;
};
const Speed kSpeeds[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},       {150, B150},         {200, B200},
    {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},     {2400, B2400},       {4800, B4800},
    {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},   {115200, B115200},   {230400, B230400},
    {460800, B460800}, {500000, B500000}, {576000, B576000}, {921600, B921600}, {1000000, B1000000},
};

// RTS as the engine asks, on the line when it has the modem lines.
class RtsLine {
 public:
  RtsLine(int fd, bool verbose) : fd_(fd), verbose_(verbose) {}
  // Acts only on a change of level. The first call goes through whatever the level, because until
  // then the state of the line is not known.
  void follow(bool on) {
    if (known_ && on == level_) return;
    known_ = true;
    level_ = on;
    if (has_line_ && !recording_set_rts(fd_, on)) {
      // After one failure the line is not tried again, but level changes are still followed and,
      // with verbose, reported.
      has_line_ = false;
      if (verbose_) std::fprintf(stderr, "qx-logger-sim: the line has no RTS; its level is only reported here\n");
    }
    if (verbose_) std::fprintf(stderr, "qx-logger-sim: RTS %s\n", on ? "active" : "inactive");
  }

 private:
  int fd_;
  bool verbose_;
  bool known_ = false;
  bool level_ = false;
  bool has_line_ = true;
};

}  // namespace

bool recording_open(const std::string& image_path, RecordingCard* card, std::string* error) {
  // The recording keeps a reference to the image, so an old one has to go before its image is
  // replaced.
  card->recording.reset();
  card->image = cardwriter::ImageFileSink::open(image_path, error);
  if (!card->image) return false;
  card->recording = std::make_unique<Recording>(*card->image);
  if (!card->recording->start()) {
    *error = image_path + ": " + card->recording->error();
    // The same order again: first the recording, then the image it refers to. The caller gets both
    // empty on failure.
    card->recording.reset();
    card->image.reset();
    return false;
  }
  return true;
}

// Returns false only when the terminal settings cannot be read or written. A rate or code it does
// not know leaves that setting alone and adds to *note.
bool recording_apply_serial_format(int fd, const RecordingParameters& params, std::string* note) {
  struct termios tio;
  if (tcgetattr(fd, &tio) != 0) return false;
  if (params.baudrate != 0) {
    bool found = false;
    for (const Speed& s : kSpeeds) {
      if (s.baud == params.baudrate) {
        cfsetispeed(&tio, s.value);
        cfsetospeed(&tio, s.value);
        found = true;
      }
    }
    if (!found) *note += "baud rate " + std::to_string(params.baudrate) + " left as the line has it; ";
  }
  const char* frame = parameter_name(params.parameter);
  // Expects a name such as "7E2": 7 data bits, even parity, 2 stop bits.
  if (std::strlen(frame) == 3 && frame[0] != '?') {
    // Cleared first because CSIZE covers several bits: a size merely added to the old one could
    // give a different size.
    tio.c_cflag &= ~tcflag_t(CSIZE | PARENB | PARODD | CSTOPB);
    tio.c_cflag |= frame[0] == '7' ? CS7 : CS8;
    if (frame[1] != 'N') tio.c_cflag |= PARENB;
    // PARODD only selects the kind of parity; 'E' is PARENB alone.
    if (frame[1] == 'O') tio.c_cflag |= PARODD;
    if (frame[2] == '2') tio.c_cflag |= CSTOPB;
  } else {
    *note += "unknown serial parameter code left as the line has it; ";
  }
  return tcsetattr(fd, TCSANOW, &tio) == 0;
}

// TIOCMBIS and TIOCMBIC change only the bits named, so DTR stays as it is.
bool recording_set_rts(int fd, bool on) {
  int bits = TIOCM_RTS;
  return ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &bits) == 0;
}

int recording_run(int line, Recording& recording, const volatile sig_atomic_t* stop, pid_t parent,
                  const RecordingLineOptions& options) {
  if (options.verbose) {
    const RecordingParameters& p = recording.parameters();
    const cardwriter::CardWriter& w = recording.writer();
    std::fprintf(stderr,
                 "qx-logger-sim: recording from sector %lu (first data sector %lu, %lu sectors), %s, "
                 "RTS on %s, time-out %u ms, %lu baud %s\n",
                 (unsigned long)w.newest_sector(), (unsigned long)w.first_data(), (unsigned long)w.sector_count(),
                 memoryfull_name(p.flags), rtscontrol_name(p.flags), unsigned(p.timeout), (unsigned long)p.baudrate,
                 parameter_name(p.parameter));
  }
  RtsLine rts(line, options.verbose);
  // Sets the level before the first wait, so that a sender that watches RTS can begin.
  rts.follow(recording.rts());
  bool ok = true;
  const SimLineReceiver receive = [&ok, &recording](const uint8_t* bytes, size_t count, uint64_t at_us) {
    // Once a write has failed, later bytes are no longer passed on.
    ok = ok && recording.receive(bytes, count, at_us);
  };
  while (ok && !*stop && getppid() == parent) {
    ok = recording.advance(sim_now_us());
    rts.follow(recording.rts());
    if (!sim_line_wait(line, recording.next_event_us(), options.watch_stdin, receive)) break;
  }
  // What already arrived belongs to the recording too: take the line until
  // it has been quiet for a moment (a pseudo-terminal hands written bytes on
  // a little later), but for at most a second when a sender goes on.
  uint8_t buffer[4096];
  // Limits the whole drain; the 50 ms poll below is the quiet time that ends it earlier.
  const uint64_t drain_end = sim_now_us() + 1000000u;
  while (sim_now_us() < drain_end) {
    struct pollfd p = {line, POLLIN, 0};
    const int n = poll(&p, 1, 50);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || !(p.revents & POLLIN)) break;
    const ssize_t r = ::read(line, buffer, sizeof buffer);
    if (r <= 0) break;
    receive(buffer, size_t(r), sim_now_us());
  }
  // Called after a failure too, since it still tries to write the newest sector and flush the
  // card.
  if (!recording.finish()) ok = false;
  rts.follow(recording.rts());
  const RecordingCounters& c = recording.counters();
  // Lost bytes are reported even without verbose.
  if (options.verbose || c.dropped > 0) {
    std::fprintf(stderr,
                 "qx-logger-sim: %llu bytes received, %llu recorded in %llu records, %llu dropped (card full)\n",
                 (unsigned long long)c.received, (unsigned long long)c.recorded, (unsigned long long)c.records,
                 (unsigned long long)c.dropped);
  }
  if (!ok) {
    std::fprintf(stderr, "qx-logger-sim: recording failed: %s\n", recording.error().c_str());
    return 1;
  }
  return 0;
}
