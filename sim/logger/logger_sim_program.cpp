// qx-logger-sim: stands in for the Quorvex logger serving its card to the PC
// over a serial line (a pseudo-terminal, or a real tty).
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "sim/logger/recording_line.h"
#include "sim/logger/sim_clock.h"
#include "sim/logger/sim_line_wait.h"
#include "sim/logger/sim_link.h"
#include "sim/logger/usb_adapter.h"

namespace {

// Runs a logger emulator on a serial line: it reads the command line into a setup, opens the card
// image and a tty or pseudo-terminal, then hands control to one of two loops. In the normal mode
// serve_link moves bytes between the line and a SimLink, through a model of a USB adapter if asked
// for. With --record the line goes to recording_run instead, and with --wait-link the program only
// polls for another emulator's link and opens no card or line. Both loops end on the stop flag or
// when the parent process changes, and main then closes the line, which also removes the symlink.
const char kHelp[] =
    "usage: qx-logger-sim --card IMAGE (--link PATH | --tty DEVICE) [options]\n"
    "       qx-logger-sim --wait-link PATH [--wait-ms MS]\n"
    "\n"
    "Answers as the Quorvex logger serving the card IMAGE (a file of 512-byte\n"
    "sectors) to the PC over a serial line: SOH/STX, request frame/ACK, reply\n"
    "frames for the commands 0x02 version, 0x11 slot, 0x0A card flags,\n"
    "0x0E identify, 0x0B capacity, 0x0C sector read, 0x0D sector write,\n"
    "and the firmware tool's 0x0F format, 0x14 create file, 0x18 file data,\n"
    "0x1A close file, 0x09 take new firmware.\n"
    "\n"
    "Files live on the card image in a file area of the emulator's own:\n"
    "sector 0 the master boot sector (0xFA at byte 0, the format's 8-byte\n"
    "label at bytes 3-10, 0x55 0xAA at 510), sectors 1-4 a directory of at\n"
    "most 31 files (names cut to 47 bytes), file data from sector 5 on, each\n"
    "file in consecutive sectors. Format writes the boot sector and an empty\n"
    "directory; create-file needs the boot sector and answers file number\n"
    "1-31; one file is open at a time (a new create drops one left open).\n"
    "Take-new-firmware reads the newest closed file from the card: if it\n"
    "holds the marker \"QXFW-VERSION: \", the text behind it up to the next\n"
    "CR, LF or NUL byte (at most 63 bytes) becomes the version text that the\n"
    "following version queries answer.\n"
    "\n"
    "line:\n"
    "  --link PATH          create a pseudo-terminal and make its slave side\n"
    "                       reachable as the symlink PATH (for QX_COM<n>_DEVICE)\n"
    "  --tty DEVICE         use the tty DEVICE instead (set to raw mode)\n"
    "  --baud N             take 10 bit times of N baud per byte, both ways\n"
    "  --frame-timeout MS   give up a request whose bytes stop arriving (200)\n"
    "  --usb-adapter        pass the bytes to the PC as a USB serial adapter\n"
    "                       does: held until its latency timer has run out since\n"
    "                       the first of them, or in full packets of 62 bytes\n"
    "  --latency MS         the adapter's latency timer (16)\n"
    "  --latency-timer FILE keep the timer in FILE (written at the start, read\n"
    "                       before each packet), as the PC sees it in sysfs\n"
    "card:\n"
    "  --version TEXT       the version text (\"QUORVEX LOGGER SIM V1.00\")\n"
    "  --model TEXT, --firmware TEXT, --serial TEXT   identify strings\n"
    "  --chs                identify data with cylinders/heads/sectors only\n"
    "  --not-supported      card flags: card not supported\n"
    "  --write-protected    card flags: card write-protected\n"
    "  --files DIR          also write each closed file into the folder DIR,\n"
    "                       named by its name with every byte but letters,\n"
    "                       digits, '.', '_' and '-' (and a leading '.') as '_'\n"
    "faults (reproducible from --seed N; SEL is all, N, N-M, N- or a comma list):\n"
    "  --drop-rate P        drop each byte with probability P, both directions\n"
    "  --corrupt-rate P     change each byte with probability P, both directions\n"
    "  --delay-rate P       hold each byte back with probability P, both\n"
    "                       directions, by 1 to --delay-ms (150) ms\n"
    "  --version-from K     answer only from the K-th start-up try (silent for\n"
    "                       the first (K-1)*10 SOHs)\n"
    "  --no-stx SEL         no STX for these SOHs (counted from 1)\n"
    "  --no-ack SEL         neither ACK nor reply for these requests\n"
    "  --wrong-check SEL    a wrong check byte in the reply to these requests\n"
    "  --status10 SEL       status 10 instead of 0 for these requests\n"
    "  --fail-status SEL    status --fail-code (5) for these requests\n"
    "  --late SEL           reply --late-ms (11000) after the ACK\n"
    "  --xor-pass SEL       change sector data bytes --xor-pass-at (100) and the\n"
    "                       next one alike, so that the check byte still holds:\n"
    "                       a write stores them, a read reply carries them\n"
    "recording mode:\n"
    "  --record             be the logger in logger mode instead: record the\n"
    "                       bytes arriving on the line onto the card IMAGE (a\n"
    "                       card prepared by primer), cut into DATA records by\n"
    "                       the card's time-out and at 500 bytes, after a CTRL\n"
    "                       start record; the link options above do not apply\n"
    "other:\n"
    "  --wait-link PATH     serve nothing: wait until an emulator started before\n"
    "                       (in the background) has made its link PATH, at most\n"
    "                       --wait-ms (10000) ms; end with 0 once it is there,\n"
    "                       else with 1\n"
    "  --watch-stdin        end when standard input ends\n"
    "  --verbose            one line per request on standard error\n"
    "  --help               this text\n"
    "\n"
    "Ends on SIGTERM or SIGINT, when its parent process ends, or with\n"
    "--watch-stdin at the end of standard input; in recording mode it first\n"
    "records what it holds and writes the card image out. Requests are\n"
    "counted from 1 in the order of their arrival with a right check byte.\n";

// Written by the signal handler and polled by both loops; volatile sig_atomic_t is the kind of
// object a handler may write.
volatile sig_atomic_t g_stop = 0;
// Only sets the flag, so that the running loop ends by itself and the cleanup (symlink removed,
// recording finished) happens in normal code.
void on_signal(int) { g_stop = 1; }

// Raw mode lets every byte value through: otherwise the terminal layer could echo bytes, translate
// CR and LF, or turn a byte such as 0x03 into a signal.
bool make_raw(int fd) {
  struct termios tio;
  if (tcgetattr(fd, &tio) != 0) return false;
  cfmakeraw(&tio);
  // With VMIN and VTIME both 0 a read returns at once with what is there.
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  return tcsetattr(fd, TCSANOW, &tio) == 0;
}

// Accepts a decimal number only when it makes up the whole text and is at most `max`: with max
// 255, "16" gives 16, while "300", "16x" and an empty text are refused. On failure *value keeps
// its old content.
bool parse_number(const char* text, uint64_t max, uint64_t* value) {
  char* end = nullptr;
  // strtoull reports an overflow only through errno, which a successful call does not clear, so it
  // has to be zero beforehand.
  errno = 0;
  unsigned long long v = std::strtoull(text, &end, 10);
  if (errno || end == text || *end || v > max) return false;
  *value = v;
  return true;
}

// Takes a probability from 0 to 1, both ends included; *value is unchanged on failure.
bool parse_rate(const char* text, double* value) {
  char* end = nullptr;
  double v = std::strtod(text, &end);
  // The range test is negated on purpose: strtod accepts "nan", for which both comparisons are
  // false, and this form refuses it.
  if (end == text || *end || !(v >= 0 && v <= 1)) return false;
  *value = v;
  return true;
}

// Returns 2, so that a caller can tell a wrong command line from a failure while running, which
// ends with 1.
int usage_error(const char* what) {
  std::fprintf(stderr, "qx-logger-sim: %s (see --help)\n", what);
  return 2;
}

// What the command line asks for.
struct SimSetup {
  SimLinkOptions options;
  SimFaults faults;
  // When the program serves or records, parse_arguments has made sure that exactly one of
  // link_path and tty_path is set.
  std::string card_path, link_path, tty_path, version;
  std::string wait_link;  // --wait-link: only wait for this link
  // When false, serve_link writes the link's output straight to the line.
  bool usb_adapter = false;
  uint32_t adapter_latency_ms = kUsbAdapterLatencyMs;
  std::string latency_timer;
  // Limit for --wait-link, in milliseconds; the other modes do not use it.
  uint32_t wait_ms = 10000;
  bool watch_stdin = false;
  bool record = false;
};

// Reads the arguments into `setup` and the card's settings into `logger`.
// Returns -1 to go on, else the exit status (help shown, or a usage error
// reported).
int parse_arguments(int argc, char** argv, SimSetup& setup, SimLogger& logger) {
  SimLinkOptions& options = setup.options;
  SimFaults& faults = setup.faults;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Takes the next argument as the option's value, whatever it looks like, and moves i past it
    // so that the loop does not read it as an option. At the end of the list it returns false,
    // which ends in the "bad value" message below.
    auto value = [&](const char** out) {
      if (i + 1 >= argc) return false;
      *out = argv[++i];
      return true;
    };
    const char* v = nullptr;
    uint64_t n = 0;
    // Options without a value leave this true; the others set it from their whole chain of checks.
    bool ok = true;
    if (arg == "--help" || arg == "-h") {
      std::fputs(kHelp, stdout);
      // Help wins at once: arguments after it are not looked at, and main ends with 0.
      return 0;
    } else if (arg == "--card") {
      // The comma expression makes the assignment count as true, so it can end the && chain and
      // runs only when a value was there. The branches below use the same form.
      ok = value(&v) && (setup.card_path = v, true);
    } else if (arg == "--link") {
      ok = value(&v) && (setup.link_path = v, true);
    } else if (arg == "--tty") {
      ok = value(&v) && (setup.tty_path = v, true);
    } else if (arg == "--baud") {
      // The number is parsed in 64 bits and narrowed afterwards; the limit given to parse_number
      // keeps the cast from losing anything.
      ok = value(&v) && parse_number(v, 10000000, &n) && (options.baud = uint32_t(n), true);
    } else if (arg == "--frame-timeout") {
      ok = value(&v) && parse_number(v, 60000, &n) && (options.frame_timeout_ms = uint32_t(n), true);
    } else if (arg == "--usb-adapter") {
      setup.usb_adapter = true;
    } else if (arg == "--latency") {
      // parse_number checks the upper limit only, so the lower limit of 1 is a separate test.
      ok = value(&v) && parse_number(v, 255, &n) && n >= 1 && (setup.adapter_latency_ms = uint32_t(n), true);
    } else if (arg == "--latency-timer") {
      ok = value(&v) && (setup.latency_timer = v, true);
    } else if (arg == "--version") {
      ok = value(&v) && (setup.version = v, true);
    } else if (arg == "--model") {
      ok = value(&v) && (logger.card.model = v, true);
    } else if (arg == "--firmware") {
      ok = value(&v) && (logger.card.firmware = v, true);
    } else if (arg == "--serial") {
      ok = value(&v) && (logger.card.serial = v, true);
    } else if (arg == "--files") {
      ok = value(&v) && (logger.files_dir = v, true);
    } else if (arg == "--chs") {
      logger.card.chs_geometry = true;
    } else if (arg == "--not-supported") {
      logger.card.not_supported = true;
    } else if (arg == "--write-protected") {
      logger.card.write_protected = true;
    } else if (arg == "--seed") {
      // The seed may use all 64 bits, so it is stored directly instead of going through n.
      ok = value(&v) && parse_number(v, UINT64_MAX, &faults.seed);
    } else if (arg == "--drop-rate") {
      ok = value(&v) && parse_rate(v, &faults.drop_rate);
    } else if (arg == "--corrupt-rate") {
      ok = value(&v) && parse_rate(v, &faults.corrupt_rate);
    } else if (arg == "--delay-rate") {
      ok = value(&v) && parse_rate(v, &faults.delay_rate);
    } else if (arg == "--delay-ms") {
      ok = value(&v) && parse_number(v, 600000, &n) && (faults.delay_ms = uint32_t(n), true);
    } else if (arg == "--xor-pass") {
      ok = value(&v) && faults.xor_pass.parse(v);
    } else if (arg == "--xor-pass-at") {
      // At most 510, because the fault also changes the byte after this one: 510 and 511 are the
      // last two bytes of a 512-byte sector.
      ok = value(&v) && parse_number(v, 510, &n) && (faults.xor_pass_at = uint32_t(n), true);
    } else if (arg == "--version-from") {
      // Tries count from 1, hence the lower limit. By the rule in the help text, 3 means silence
      // for the first (3-1)*10 = 20 SOHs.
      ok = value(&v) && parse_number(v, 1000000, &n) && n >= 1 && (faults.version_from = uint32_t(n), true);
    } else if (arg == "--no-stx") {
      ok = value(&v) && faults.no_stx.parse(v);
    } else if (arg == "--no-ack") {
      ok = value(&v) && faults.no_ack.parse(v);
    } else if (arg == "--wrong-check") {
      ok = value(&v) && faults.wrong_check.parse(v);
    } else if (arg == "--status10") {
      ok = value(&v) && faults.status10.parse(v);
    } else if (arg == "--fail-status") {
      ok = value(&v) && faults.fail_status.parse(v);
    } else if (arg == "--fail-code") {
      ok = value(&v) && parse_number(v, 255, &n) && (faults.fail_code = uint8_t(n), true);
    } else if (arg == "--late") {
      ok = value(&v) && faults.late.parse(v);
    } else if (arg == "--late-ms") {
      ok = value(&v) && parse_number(v, 600000, &n) && (faults.late_ms = uint32_t(n), true);
    } else if (arg == "--wait-link") {
      ok = value(&v) && (setup.wait_link = v, true);
    } else if (arg == "--wait-ms") {
      ok = value(&v) && parse_number(v, 600000, &n) && (setup.wait_ms = uint32_t(n), true);
    } else if (arg == "--watch-stdin") {
      setup.watch_stdin = true;
    } else if (arg == "--record") {
      setup.record = true;
    } else if (arg == "--verbose") {
      options.verbose = true;
    } else {
      return usage_error(("unknown argument " + arg).c_str());
    }
    // One place reports a missing value, a malformed one and one out of range, naming the option.
    if (!ok) return usage_error(("bad value for " + arg).c_str());
  }
  // Waiting for a link needs neither card nor line, so the checks below are skipped.
  if (!setup.wait_link.empty()) return -1;
  if (setup.card_path.empty()) return usage_error("--card is needed");
  // The two are equal when both or neither were given, so one test refuses both mistakes. It holds
  // for --record too.
  if (setup.link_path.empty() == setup.tty_path.empty()) return usage_error("give one of --link and --tty");
  struct stat files_st;
  // stat follows symlinks, so a link to a folder is accepted. A bad folder ends the program here,
  // before the card or the line is opened.
  if (!logger.files_dir.empty() && (stat(logger.files_dir.c_str(), &files_st) != 0 || !S_ISDIR(files_st.st_mode))) {
    return usage_error(("--files " + logger.files_dir + " is no folder").c_str());
  }
  return -1;
}

// The emulator's end of the serial line: a tty, or the master side of a
// pseudo-terminal whose slave side is kept open (so that the line stays up
// between PC programs) and reachable as the symlink PATH.
struct Line {
  // -1 means not open; close_line relies on it for both descriptors.
  int fd = -1;
  // Stays -1 for a real tty, by which main chooses the descriptor that gets the serial format.
  int slave = -1;
  std::string link_path;  // removed at the end
};

// Opens the line without blocking. On failure it can leave descriptors open in `line`, so the
// caller has to call close_line in that case as well.
bool open_line(const SimSetup& setup, Line& line) {
  if (!setup.tty_path.empty()) {
    // O_NOCTTY keeps the device from becoming the controlling terminal. O_NONBLOCK keeps the open
    // from waiting for a carrier, and makes a full line show up as EAGAIN, which write_line
    // handles.
    line.fd = ::open(setup.tty_path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (line.fd < 0 || !make_raw(line.fd)) {
      std::fprintf(stderr, "qx-logger-sim: cannot use %s: %s\n", setup.tty_path.c_str(), std::strerror(errno));
      return false;
    }
    return true;
  }
  line.fd = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  // The slave can be opened only after grantpt and unlockpt. If a step fails, name is null, the
  // slave stays -1 and the test below reports the error.
  const char* name = line.fd >= 0 && grantpt(line.fd) == 0 && unlockpt(line.fd) == 0 ? ptsname(line.fd) : nullptr;
  // On Linux, reading the master fails with EIO once no slave is open; this descriptor prevents
  // that while no PC program is connected.
  if (name) line.slave = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  // The settings belong to the terminal, not to this descriptor, so a PC program that opens the
  // slave later finds it in raw mode.
  if (line.slave < 0 || !make_raw(line.slave)) {
    std::fprintf(stderr, "qx-logger-sim: cannot create a pseudo-terminal: %s\n", std::strerror(errno));
    return false;
  }
  // The link appears at once complete: made under a temporary name, then
  // renamed over PATH.
  const std::string& path = setup.link_path;
  // The process id keeps emulators started with the same PATH from sharing a temporary name:
  // process 812 uses PATH.tmp812. It lies in the same folder as PATH, since rename cannot cross
  // file systems.
  std::string temporary = path + ".tmp" + std::to_string(getpid());
  ::unlink(temporary.c_str());
  // symlink refuses an existing name, hence the unlink before it; rename replaces a link that an
  // earlier run left at PATH.
  if (::symlink(name, temporary.c_str()) != 0 || ::rename(temporary.c_str(), path.c_str()) != 0) {
    std::fprintf(stderr, "qx-logger-sim: cannot create %s: %s\n", path.c_str(), std::strerror(errno));
    ::unlink(temporary.c_str());
    return false;
  }
  // Set only once the rename has worked, so close_line removes no link that this run did not put
  // there.
  line.link_path = path;
  return true;
}

// Copes with a line that was only partly opened. The link goes first, so that PATH does not lead
// to a terminal this program has already closed.
void close_line(Line& line) {
  if (!line.link_path.empty()) ::unlink(line.link_path.c_str());
  if (line.slave >= 0) ::close(line.slave);
  if (line.fd >= 0) ::close(line.fd);
}

// Writes all `count` bytes to the non-blocking line, waiting while it is
// full; bytes for a line that has gone are dropped.
void write_line(int fd, const uint8_t* bytes, size_t count) {
  // A non-blocking write may take only part of the bytes; the next one goes on from here.
  size_t done = 0;
  while (done < count) {
    ssize_t w = ::write(fd, bytes + done, count - done);
    if (w > 0) {
      done += size_t(w);
    } else if (w < 0 && errno != EAGAIN && errno != EINTR) {
      // Any error other than a full line or an interruption means the line is gone; the rest is
      // dropped without a report and the caller carries on.
      return;
    } else {
      struct pollfd out = {fd, POLLOUT, 0};
      // Waits at most 10 ms for room. The result is not needed, because the next write shows
      // whether there is any.
      poll(&out, 1, 10);
    }
  }
}

// Answers the link on `line` until a signal, the end of the parent or (with
// --watch-stdin) the end of standard input; through `adapter` when there is
// one.
void serve_link(int line, SimLink& link, SimUsbAdapter* adapter, pid_t parent, bool watch_stdin) {
  // Bytes enter the link while sim_line_wait runs, with their arrival time; what they cause goes
  // out in the next turn of the loop.
  const SimLineReceiver receive = [&link](const uint8_t* bytes, size_t count, uint64_t at_us) {
    link.receive(bytes, count, at_us);
  };
  uint8_t buffer[4096];
  // When the parent dies the system gives this process another one, so a changed getppid() ends
  // the loop.
  while (!g_stop && getppid() == parent) {
    // One reading serves the whole turn, so that the link and the adapter judge what is due by the
    // same instant.
    const uint64_t now = sim_now_us();
    // Comes before take_output, so that output from work due now still leaves in this turn.
    link.advance(now);
    size_t n;
    // Repeated until nothing is due, as more than one buffer may be waiting.
    while ((n = link.take_output(buffer, sizeof buffer, now)) > 0) {
      if (adapter) {
        adapter->hold(buffer, n, now);
      } else {
        write_line(line, buffer, n);
      }
    }
    uint64_t next = link.next_event_us();
    if (adapter) {
      while ((n = adapter->release(buffer, sizeof buffer, now)) > 0) write_line(line, buffer, n);
      // Sleeps until the earlier of the two events: with the link due at 5000000 us and the
      // adapter at 4016000 us, the wait is planned to 4016000.
      if (adapter->next_us() < next) next = adapter->next_us();
    }
    if (!sim_line_wait(line, next, watch_stdin, receive)) return;
  }
}

// --wait-link: the link is there once it leads to a terminal device (an
// emulator makes it complete in one step; a link left behind by one that
// was killed leads nowhere).
int wait_for_link(const SimSetup& setup) {
  // Counts its 10 ms pauses rather than reading a clock. With --wait-ms 25 it looks at 0, 10, 20
  // and 30 and then gives up; with 0 it looks once.
  for (uint32_t waited = 0;; waited += 10) {
    struct stat st;
    // stat follows the symlink, so a link leading nowhere fails here, and the device test refuses
    // an ordinary file at PATH.
    if (stat(setup.wait_link.c_str(), &st) == 0 && S_ISCHR(st.st_mode)) return 0;
    if (waited >= setup.wait_ms) break;
    // Without descriptors poll is a plain 10 ms sleep.
    poll(nullptr, 0, 10);
  }
  std::fprintf(stderr, "qx-logger-sim: no link %s after %lu ms\n", setup.wait_link.c_str(),
               (unsigned long)setup.wait_ms);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  SimLogger logger;
  SimSetup setup;
  const int parsed = parse_arguments(argc, argv, setup, logger);
  if (parsed >= 0) return parsed;
  // Happens before the signal handlers are installed, so a signal ends the waiting by its default
  // action.
  if (!setup.wait_link.empty()) return wait_for_link(setup);
  if (!setup.version.empty()) logger.version = setup.version.c_str();

  // End with the parent (the test that started us), and on request.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  // The reference for both loops, which compare it with getppid() in each turn.
  pid_t parent = getppid();
  // Zeroed, so SA_RESTART is off: a wait that a signal interrupts returns, and the loop gets to
  // see g_stop.
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
  // A write to a closed pipe, such as standard error, then fails with EPIPE instead of killing the
  // program before its cleanup.
  signal(SIGPIPE, SIG_IGN);

  // The card: recorded on through the card writer (--record), or served
  // sector by sector over the link.
  RecordingCard recording;
  // Opening also starts the recording, so the start record is written before the line exists and
  // before a sender can connect.
  if (setup.record) {
    std::string error;
    if (!recording_open(setup.card_path, &recording, &error)) {
      std::fprintf(stderr, "qx-logger-sim: cannot record: %s\n", error.c_str());
      return 1;
    }
  } else if (!sim_card_open(logger.card, setup.card_path)) {
    std::fprintf(stderr, "qx-logger-sim: cannot open card image %s: %s\n", setup.card_path.c_str(),
                 std::strerror(errno));
    return 1;
  }

  Line line;
  if (!open_line(setup, line)) {
    // Needed although opening failed: a descriptor may already be open.
    close_line(line);
    return 1;
  }

  if (setup.record) {
    // The card's serial format on our side of the line (on a pseudo-terminal
    // it changes nothing).
    std::string note;
    // A pseudo-terminal is set through its slave, a tty through its only descriptor. A format that
    // cannot be set does not stop the recording.
    recording_apply_serial_format(line.slave >= 0 ? line.slave : line.fd, recording.recording->parameters(), &note);
    if (setup.options.verbose && !note.empty()) std::fprintf(stderr, "qx-logger-sim: %s\n", note.c_str());
    // Finishes the recording itself before it returns, so the line can be closed right after; its
    // result becomes the exit status.
    const int status =
        recording_run(line.fd, *recording.recording, &g_stop, parent, {setup.watch_stdin, setup.options.verbose});
    close_line(line);
    return status;
  }

  SimLink link(logger, setup.options, setup.faults);
  std::unique_ptr<SimUsbAdapter> adapter;
  // Without the option the pointer stays null, which serve_link takes as a direct line.
  if (setup.usb_adapter) adapter = std::make_unique<SimUsbAdapter>(setup.adapter_latency_ms, setup.latency_timer);
  serve_link(line.fd, link, adapter.get(), parent, setup.watch_stdin);
  if (setup.options.verbose) {
    const SimLinkCounters& c = link.counters();
    std::fprintf(stderr, "qx-logger-sim: %llu SOH, %llu requests, %llu refused, %llu stopped\n",
                 (unsigned long long)c.sohs, (unsigned long long)c.requests, (unsigned long long)c.refused,
                 (unsigned long long)c.timeouts);
  }
  // The line goes first: with it closed no further request can arrive while the card is being
  // closed.
  close_line(line);
  sim_card_close(logger.card);
  return 0;
}
