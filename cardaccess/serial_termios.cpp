// The real serial device: a Linux tty in raw mode.
//
// The settings go through termios2 (TCGETS2/TCSETS2): a standard rate as
// its Bxxx code, any other (54600, 250000, ...) through BOTHER. The close
// puts the port's settings back as the open found them.
// glibc's <termios.h> cannot be combined with termios2, so this file uses
// the kernel's definitions only.
#include <asm/termbits.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <linux/serial.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cardaccess/serial_devices.h"
#include "cardaccess/serial_port.h"
#include "cardaccess/serial_termios.h"
#include "runtime/clock.h"

namespace {

int g_fd = -1;
constexpr int kDrainStallMs = 1000;
constexpr int kDrainStepMs = 5;
// What the port was like before the open, put back by the close: its
// settings, its driver's low-latency flag and its adapter's latency timer.
struct termios2 g_saved_settings;
bool g_settings_saved = false;
int g_saved_serial_flags = -1;  // -1: not changed
std::string g_latency_timer;    // the timer's sysfs file, when changed
int g_saved_latency = -1;

// The standard rates, set as themselves: programs that read the speed
// through the classic interface (stty among them) see it, where a rate
// set through BOTHER shows as 0.
struct StandardRate {
  uint32_t baud;
  tcflag_t code;
};
// clang-format off
const StandardRate kStandardRates[] = {
    {50, B50}, {75, B75}, {110, B110}, {134, B134}, {150, B150}, {200, B200}, {300, B300},
    {600, B600}, {1200, B1200}, {1800, B1800}, {2400, B2400}, {4800, B4800}, {9600, B9600},
    {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200}, {230400, B230400},
    {460800, B460800}, {500000, B500000}, {576000, B576000}, {921600, B921600},
    {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000}, {2000000, B2000000},
    {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};
// clang-format on

tcflag_t rate_code(uint32_t baud) {
  for (const StandardRate& rate : kStandardRates) {
    if (rate.baud == baud) return rate.code;
  }
  return BOTHER;
}

int read_number_file(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return -1;
  int value = -1;
  if (std::fscanf(f, "%d", &value) != 1) value = -1;
  std::fclose(f);
  return value;
}

bool write_number_file(const std::string& path, int value) {
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return false;
  const bool written = std::fprintf(f, "%d\n", value) > 0;
  return std::fclose(f) == 0 && written;
}

// Many USB serial adapters hold received bytes up to 16 ms before they
// pass them on, which costs a request-and-answer link a large share of the
// line. Asks the driver for low latency, and sets the adapter's latency
// timer to 1 ms where the user may write it; where either is refused, the
// port works as it is. QX_LOW_LATENCY=0 leaves both alone.
void ask_for_low_latency(const char* path) {
  const char* wanted = std::getenv("QX_LOW_LATENCY");
  if (wanted && std::strcmp(wanted, "0") == 0) return;
  struct serial_struct serial {};
  if (ioctl(g_fd, TIOCGSERIAL, &serial) == 0 && !(serial.flags & ASYNC_LOW_LATENCY)) {
    const int before = serial.flags;
    serial.flags |= ASYNC_LOW_LATENCY;
    if (ioctl(g_fd, TIOCSSERIAL, &serial) == 0) g_saved_serial_flags = before;
  }
  const std::string timer = serial_sysfs_path(serial_root(), serial_kernel_name(path), "device/latency_timer");
  const int latency = read_number_file(timer);
  if (latency > 1 && write_number_file(timer, 1)) {
    g_latency_timer = timer;
    g_saved_latency = latency;
  }
}

// Puts back what ask_for_low_latency() changed.
void restore_latency() {
  if (g_saved_serial_flags >= 0) {
    struct serial_struct serial {};
    if (ioctl(g_fd, TIOCGSERIAL, &serial) == 0) {
      serial.flags = g_saved_serial_flags;
      ioctl(g_fd, TIOCSSERIAL, &serial);
    }
    g_saved_serial_flags = -1;
  }
  if (!g_latency_timer.empty()) write_number_file(g_latency_timer, g_saved_latency);
  g_latency_timer.clear();
  g_saved_latency = -1;
}

// A pseudo-terminal has no modem lines: its RTS/DTR requests fail with
// ENOTTY or EINVAL, which means there is nothing to switch.
bool modem_lines(unsigned long request, int lines) {
  if (ioctl(g_fd, request, &lines) == 0) return true;
  return errno == ENOTTY || errno == EINVAL;
}

bool configure(uint32_t baud, const char* format, PortLines lines) {
  struct termios2 tio;
  if (ioctl(g_fd, TCGETS2, &tio) != 0) return false;
  // Raw bytes: no line editing, echo, signals or translation; no software
  // flow control (XON and XOFF are data bytes here) and no stripping.
  tio.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | IUCLC);
  tio.c_oflag &= ~OPOST;
  tio.c_lflag &= ~(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN);
  // No hardware flow control unless the port's own is kept; the modem
  // status lines do not gate reception.
  if (lines == PortLines::standard) tio.c_cflag &= ~CRTSCTS;
  tio.c_cflag |= CREAD | CLOCAL;
  // Reads return at once with what has arrived.
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  tio.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
  tio.c_cflag |= rate_code(baud) | (rate_code(baud) << IBSHIFT);
  tio.c_ispeed = baud;
  tio.c_ospeed = baud;
  tio.c_cflag = cflag_with_format(tio.c_cflag, format);
  if (ioctl(g_fd, TCSETS2, &tio) != 0) return false;
  // DTR on (unless kept as it was), RTS raised.
  if (lines == PortLines::standard && !modem_lines(TIOCMBIS, TIOCM_DTR)) return false;
  if (!modem_lines(TIOCMBIS, TIOCM_RTS)) return false;
  return true;
}

// Waits until the port has sent what it holds, however slow its rate,
// while the queue keeps going down: a line held up by flow control, or a
// device that has gone, holds the close up for kDrainStallMs at most. A
// pseudo-terminal holds nothing.
void drain_output() {
  int before = -1;
  for (int stalled = 0; stalled < kDrainStallMs;) {
    int queued = 0;
    if (ioctl(g_fd, TIOCOUTQ, &queued) != 0 || queued <= 0) return;
    stalled = before >= 0 && queued >= before ? stalled + kDrainStepMs : 0;
    before = queued;
    poll(nullptr, 0, kDrainStepMs);
  }
}

// Closes the descriptor; errno stays the reason of what failed before.
void close_fd() {
  if (g_fd < 0) return;
  const int reason = errno;
  restore_latency();
  if (g_settings_saved) {
    // The bytes still on their way out go at our rate, not the one put back.
    drain_output();
    ioctl(g_fd, TCSETS2, &g_saved_settings);
  }
  g_settings_saved = false;
  // Exclusive mode outlives this descriptor on a tty that someone else still
  // holds open (the emulator keeps its pseudo-terminal's slave side open):
  // clear it so that the next program can open the port.
  ioctl(g_fd, TIOCNXCL);
  ::close(g_fd);
  g_fd = -1;
  errno = reason;
}

bool tty_open(const char* path, uint32_t baud, const char* format, PortLines lines) {
  if (g_fd >= 0) return false;
  // O_NONBLOCK keeps the open from waiting for a carrier; cleared below so
  // that writes wait until the kernel has taken every byte.
  g_fd = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (g_fd < 0) return false;
  // Exclusive use: TIOCEXCL stops other opens of the tty (except by root);
  // the advisory lock also stops root and any other program that locks.
  // The lock comes first: exclusive mode set on a tty that another program
  // holds locked would stay on after this close and keep that program (and
  // any later open) out.
  const bool locked = flock(g_fd, LOCK_EX | LOCK_NB) == 0;
  if (!locked || ioctl(g_fd, TIOCEXCL) != 0) {
    // Another program holds the lock: the port is busy.
    const int reason = locked ? errno : EBUSY;
    // Do not clear another holder's exclusive mode on the way out.
    ::close(g_fd);
    g_fd = -1;
    errno = reason;
    return false;
  }
  g_settings_saved = ioctl(g_fd, TCGETS2, &g_saved_settings) == 0;
  int flags = fcntl(g_fd, F_GETFL);
  if (flags < 0 || fcntl(g_fd, F_SETFL, flags & ~O_NONBLOCK) != 0 || !configure(baud, format, lines)) {
    close_fd();
    return false;
  }
  ask_for_low_latency(path);
  return true;
}

bool tty_write(const void* bytes, size_t count) {
  if (g_fd < 0) return false;
  const unsigned char* p = static_cast<const unsigned char*>(bytes);
  while (count > 0) {
    ssize_t n = ::write(g_fd, p, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

size_t tty_read(uint8_t* bytes, size_t max) {
  if (g_fd < 0) return 0;
  const ssize_t n = ::read(g_fd, bytes, max);
  return n > 0 ? size_t(n) : 0;
}

// One poll on the port and the key descriptor together. A signal (a break
// request) ends it early, which is what the caller wants.
void tty_wait(int max_ms, int key_fd) {
  if (g_fd < 0) {
    sleep_ms(max_ms);
    return;
  }
  struct pollfd p[2] = {{g_fd, POLLIN, 0}, {key_fd, POLLIN, 0}};
  const int n = poll(p, key_fd >= 0 ? 2 : 1, max_ms);
  // A hung-up or failed port (or key descriptor) reports at once; sleep
  // instead of spinning.
  if (n > 0 && !(p[0].revents & POLLIN) && !(key_fd >= 0 && (p[1].revents & POLLIN))) sleep_ms(max_ms);
}

void tty_purge() {
  if (g_fd >= 0) ioctl(g_fd, TCFLSH, TCIOFLUSH);
}

bool tty_set_rts(bool on) {
  if (g_fd < 0) return false;
  return modem_lines(on ? TIOCMBIS : TIOCMBIC, TIOCM_RTS);
}

void tty_close() { close_fd(); }

const SerialDevice kTermiosDevice = {tty_open, tty_write, tty_read, tty_wait, tty_purge, tty_set_rts, tty_close};

}  // namespace

uint32_t cflag_with_format(uint32_t cflag, const char* format) {
  size_t length = 0;
  while (length < 3 && format[length]) ++length;
  if (length > 0) {
    if (format[0] == '7') cflag = (cflag & ~CSIZE) | CS7;
    if (format[0] == '8') cflag = (cflag & ~CSIZE) | CS8;
  }
  if (length > 1) {
    if (format[1] == 'N') cflag &= ~(PARENB | PARODD);
    if (format[1] == 'E') cflag = (cflag | PARENB) & ~PARODD;
    if (format[1] == 'O') cflag |= PARENB | PARODD;
  }
  if (length > 2) {
    if (format[2] == '1') cflag &= ~CSTOPB;
    if (format[2] == '2') cflag |= CSTOPB;
  }
  return cflag;
}

const SerialDevice& termios_serial_device() { return kTermiosDevice; }
