// The serial port layer over a real pseudo-terminal and over the fake.
#include <asm/termbits.h>
#include <fcntl.h>
#include <grp.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cardaccess/serial_fake.h"
#include "cardaccess/serial_port.h"
#include "cardaccess/serial_termios.h"
#include "runtime/log.h"
#include "runtime/user_port_fake.h"
#include "tests/support/temp_dir.h"

namespace {

// A pseudo-terminal pair; the slave side is reachable as COM3.
class Pty {
 public:
  Pty() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    grantpt(master_);
    unlockpt(master_);
    slave_path_ = ptsname(master_);
    // Our own descriptor on the slave shows the settings the layer makes.
    slave_ = ::open(slave_path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    setenv("QX_COM3_DEVICE", slave_path_.c_str(), 1);
  }
  ~Pty() {
    port_close();
    unsetenv("QX_COM3_DEVICE");
    ::close(slave_);
    if (master_ >= 0) ::close(master_);
  }
  struct termios2 settings() const {
    struct termios2 tio {};
    ioctl(slave_, TCGETS2, &tio);
    return tio;
  }
  void set_cflag(tcflag_t set, tcflag_t clear) {
    struct termios2 tio = settings();
    tio.c_cflag = (tio.c_cflag | set) & ~clear;
    ioctl(slave_, TCSETS2, &tio);
  }
  // Whether the tty is in exclusive mode (root opens it all the same, so a
  // test run as root sees the mode only this way).
  bool exclusive() const {
    int on = 0;
    ioctl(slave_, TIOCGEXCL, &on);
    return on != 0;
  }
  int master() const { return master_; }
  int slave_fd() const { return slave_; }
  // The far end goes away: the line hangs up.
  void hang_up() {
    ::close(master_);
    master_ = -1;
  }
  const std::string& slave_path() const { return slave_path_; }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string slave_path_;
};

TEST(SerialPortTermios, CharacterFormatFlags) {
  struct Case {
    const char* format;
    tcflag_t before;  // the port's flags before the open
    tcflag_t after;
  };
  const tcflag_t other = CREAD | CLOCAL;  // untouched bits stay
  const Case cases[] = {
      {"8N1", other | CS7 | PARENB | PARODD | CSTOPB, other | CS8},
      {"7E2", other | CS8 | PARODD, other | CS7 | PARENB | CSTOPB},
      {"8O1", other | CS7 | CSTOPB, other | CS8 | PARENB | PARODD},
      // Lower-case n is not a parity: the odd parity the port had stays.
      {"8n1", other | CS7 | PARENB | PARODD | CSTOPB, other | CS8 | PARENB | PARODD},
      // Unknown characters in each position leave that setting.
      {"9X3", other | CS7 | PARENB | CSTOPB, other | CS7 | PARENB | CSTOPB},
      {"xE1", other | CS7 | CSTOPB, other | CS7 | PARENB},
      // A shorter text leaves the missing positions alone.
      {"7", other | CS8 | PARENB | PARODD | CSTOPB, other | CS7 | PARENB | PARODD | CSTOPB},
      {"", other | CS8 | PARENB, other | CS8 | PARENB},
      // Only three characters count.
      {"8N12", other | CS7, other | CS8},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cflag_with_format(c.before, c.format), c.after) << '"' << c.format << '"';
  }
}

// A pseudo-terminal keeps the baud rate and stop bits it is given (it forces
// 8 data bits and no parity itself).
TEST(SerialPortTermios, OpenSetsRawModeBaudRateAndStopBits) {
  struct Case {
    const char* format;
    uint32_t baud;
    bool two_stop;
    tcflag_t standard_code;
  };
  const Case cases[] = {{"8N1", 19200, false, B19200},
                        {"7E2", 9600, true, B9600},
                        {"8N2", 54600, true, BOTHER},
                        {"8N1", 250000, false, BOTHER},
                        {"8N1", 500000, false, B500000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.format) + " " + std::to_string(c.baud));
    Pty pty;
    pty.set_cflag(c.two_stop ? 0 : CSTOPB, c.two_stop ? CSTOPB : 0);
    ASSERT_TRUE(port_open(3, c.baud, c.format));
    struct termios2 tio = pty.settings();
    EXPECT_EQ((tio.c_cflag & CSTOPB) != 0, c.two_stop);
    EXPECT_EQ(tio.c_ospeed, c.baud);
    EXPECT_EQ(tio.c_ispeed, c.baud);
    // A standard rate is set as itself, any other through BOTHER.
    EXPECT_EQ(tio.c_cflag & CBAUD, c.standard_code);
    EXPECT_EQ(tio.c_cflag & CRTSCTS, 0u);
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | ICRNL | INLCR | ISTRIP), 0u);
    EXPECT_EQ(tio.c_oflag & OPOST, 0u);
    EXPECT_EQ(tio.c_cc[VMIN], 0);
    EXPECT_EQ(tio.c_cc[VTIME], 0);
    port_close();
  }
}

TEST(SerialPortTermios, AHungUpLineFailsItsWrites) {
  FakeUserPort capture;
  Pty pty;
  ASSERT_TRUE(port_open(3, 9600, "8N1"));
  pty.hang_up();
  EXPECT_FALSE(port_write("x", 1));
  EXPECT_TRUE(port_failed());
  EXPECT_EQ(capture.errors,
            std::vector<std::string>{"error writing COM3: " + pty.slave_path() + ": Input/output error"});
}

TEST(SerialPortTermios, RawBytesBothWaysAndReadsThatDoNotWait) {
  Pty pty;
  ASSERT_TRUE(port_open(3, 115200, "8N1"));
  uint8_t byte = 0;
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(port_read_byte(&byte));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));

  // Every byte value passes untranslated, CR, LF, XON/XOFF and ^C included.
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  ASSERT_TRUE(port_write(all.data(), all.size()));
  std::string seen;
  char buf[512];
  while (seen.size() < all.size()) {
    ssize_t n = ::read(pty.master(), buf, sizeof buf);
    ASSERT_GT(n, 0);
    seen.append(buf, static_cast<size_t>(n));
  }
  EXPECT_EQ(seen, all);

  ASSERT_EQ(::write(pty.master(), all.data(), all.size()), 256);
  std::string got;
  start = std::chrono::steady_clock::now();
  while (got.size() < all.size() && std::chrono::steady_clock::now() - start < std::chrono::seconds(2)) {
    if (port_read_byte(&byte)) {
      got.push_back(static_cast<char>(byte));
    } else {
      port_wait(5);
    }
  }
  EXPECT_EQ(got, all);
}

TEST(SerialPortTermios, WaitEndsWhenAByteArrivesAndPurgeDiscards) {
  Pty pty;
  ASSERT_TRUE(port_open(3, 9600, "8N1"));
  ASSERT_EQ(::write(pty.master(), "x", 1), 1);
  auto start = std::chrono::steady_clock::now();
  port_wait(2000);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
  port_purge();
  uint8_t byte;
  EXPECT_FALSE(port_read_byte(&byte));
}

// The close leaves the port as the open found it: the rate, VMIN and the
// modem-line flag that stty shows ("speed 38400 baud", "min = 1",
// "-clocal") come back after a session at 115200 in raw mode.
TEST(SerialPortTermios, CloseRestoresTheSettingsTheOpenFound) {
  Pty pty;
  struct termios2 before = pty.settings();
  before.c_cflag = (before.c_cflag & ~(CBAUD | (CBAUD << IBSHIFT) | CLOCAL)) | B38400 | (B38400 << IBSHIFT);
  before.c_ispeed = before.c_ospeed = 38400;
  before.c_cc[VMIN] = 1;
  before.c_lflag |= ICANON | ECHO;
  ASSERT_EQ(ioctl(pty.slave_fd(), TCSETS2, &before), 0);
  before = pty.settings();
  ASSERT_TRUE(port_open(3, 115200, "8N1"));
  EXPECT_EQ(pty.settings().c_cflag & CBAUD, tcflag_t(B115200));
  EXPECT_EQ(pty.settings().c_cc[VMIN], 0);
  port_close();
  const struct termios2 after = pty.settings();
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_cc[VMIN], 1);
  EXPECT_EQ(after.c_ospeed, 38400u);
}

// An adapter's latency timer (here in a sysfs folder of the test's own) is
// set to 1 ms while the port is open and put back by the close; with
// QX_LOW_LATENCY=0, or where the file is not there, nothing changes.
TEST(SerialPortTermios, LatencyTimerIsLoweredWhileOpen) {
  Pty pty;
  TempDir dir;
  const std::string root = dir.path();
  const std::string dev = root + "/dev";
  const std::string device = root + "/sys/class/tty/ttyUSB0/device";
  ASSERT_EQ(system(("mkdir -p " + dev + " " + device).c_str()), 0);
  ASSERT_EQ(symlink(pty.slave_path().c_str(), (dev + "/ttyUSB0").c_str()), 0);
  const std::string timer = device + "/latency_timer";
  auto timer_value = [&timer] {
    FILE* f = fopen(timer.c_str(), "r");
    int value = -1;
    if (f) {
      if (fscanf(f, "%d", &value) != 1) value = -2;
      fclose(f);
    }
    return value;
  };
  auto set_timer = [&timer](int value) {
    FILE* f = fopen(timer.c_str(), "w");
    fprintf(f, "%d\n", value);
    fclose(f);
  };
  set_timer(16);
  setenv("QX_SERIAL_ROOT", root.c_str(), 1);
  const std::string path = dev + "/ttyUSB0";
  ASSERT_TRUE(port_open_device(3, path.c_str(), 115200, "8N1"));
  EXPECT_EQ(timer_value(), 1);
  port_close();
  EXPECT_EQ(timer_value(), 16);

  setenv("QX_LOW_LATENCY", "0", 1);
  ASSERT_TRUE(port_open_device(3, path.c_str(), 115200, "8N1"));
  EXPECT_EQ(timer_value(), 16);
  port_close();
  unsetenv("QX_LOW_LATENCY");
  unsetenv("QX_SERIAL_ROOT");
}

// One poll on the port and the key descriptor: a key ends the wait at once,
// a silent line and no key sleep it out.
TEST(SerialPortTermios, AWaitEndsWithAKeyOrItsTime) {
  Pty pty;
  ASSERT_TRUE(port_open(3, 9600, "8N1"));
  int keys[2];
  ASSERT_EQ(pipe(keys), 0);
  auto start = std::chrono::steady_clock::now();
  port_wait(150, keys[0]);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(140));
  ASSERT_EQ(::write(keys[1], "\x1b", 1), 1);
  start = std::chrono::steady_clock::now();
  port_wait(5000, keys[0]);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
  ::close(keys[0]);
  ::close(keys[1]);
}

TEST(SerialPortTermios, ExclusiveUse) {
  Pty pty;
  {
    // Another program holds the port.
    int other = ::open(pty.slave_path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_FALSE(port_open(3, 9600, "8N1"));
    EXPECT_FALSE(port_is_open());
    // The refused open left no exclusive mode behind to keep the holder out.
    EXPECT_FALSE(pty.exclusive());
    ::close(other);
  }
  ASSERT_TRUE(port_open(3, 9600, "8N1"));
  EXPECT_TRUE(pty.exclusive());
  // While we hold it, nobody else gets the lock.
  int other = ::open(pty.slave_path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (other >= 0) {
    EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0);
    ::close(other);
  }
  // Only one port at a time.
  EXPECT_FALSE(port_open(3, 9600, "8N1"));
  port_close();
  EXPECT_FALSE(pty.exclusive());
  // After the close the port opens again (exclusive mode was cleared).
  EXPECT_TRUE(port_open(3, 9600, "8N1"));
}

// The reason of a failed open names the device and what the system said.
TEST(SerialPortTermios, AFailedOpenSaysWhichDeviceAndWhy) {
  Pty pty;
  int holder = ::open(pty.slave_path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
  struct Case {
    unsigned port;
    const char* device;  // QX_COM<port>_DEVICE; nullptr: the pseudo-terminal
    uint32_t baud;
    std::string error;
  };
  const Case cases[] = {
      {5, "/nonexistent/tty", 9600, "/nonexistent/tty: No such file or directory"},
      // Not a tty: it cannot be configured.
      {5, "/dev/null", 9600, "/dev/null: Inappropriate ioctl for device"},
      {3, nullptr, 9600, pty.slave_path() + ": Device or resource busy"},
      {10, "/dev/null", 9600, "no such port (COM1 to COM9)"},
      // Speed 0 would hang the line up.
      {5, "/dev/null", 0, "/dev/null: baud rate 0 cannot be set (it hangs up the line)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    const std::string variable = "QX_COM" + std::to_string(c.port) + "_DEVICE";
    if (c.device) setenv(variable.c_str(), c.device, 1);
    EXPECT_FALSE(port_open(c.port, c.baud, "8N1"));
    EXPECT_EQ(std::string(port_error()), c.error);
    if (c.device) unsetenv(variable.c_str());
  }
  ::close(holder);
  ASSERT_TRUE(port_open(3, 9600, "8N1"));
}

// The firmware tool's open keeps the port's hardware flow control (and
// DTR); the standard open switches flow control off. Neither keeps
// XON/XOFF, whose bytes are data on the line.
TEST(SerialPortTermios, KeptLinesLeaveHardwareFlowControlAsItWas) {
  for (PortLines lines : {PortLines::standard, PortLines::kept}) {
    Pty pty;
    pty.set_cflag(CRTSCTS, 0);
    ASSERT_TRUE(port_open(3, 9600, "8N1", lines));
    const struct termios2 tio = pty.settings();
    EXPECT_EQ((tio.c_cflag & CRTSCTS) != 0, lines == PortLines::kept);
    EXPECT_EQ(tio.c_iflag & (IXON | IXOFF), 0u);
    port_close();
  }
}

TEST(SerialPortTermios, PortNumbersAndDevicePaths) {
  char path[64];
  unsetenv("QX_COM4_DEVICE");
  port_device_path(4, path, sizeof path);
  EXPECT_STREQ(path, "/dev/ttyS3");
  setenv("QX_COM4_DEVICE", "/dev/ttyUSB0", 1);
  port_device_path(4, path, sizeof path);
  EXPECT_STREQ(path, "/dev/ttyUSB0");
  unsetenv("QX_COM4_DEVICE");

  Pty pty;
  for (unsigned n : {0u, 10u, 11u}) {
    setenv(("QX_COM" + std::to_string(n) + "_DEVICE").c_str(), pty.slave_path().c_str(), 1);
    EXPECT_FALSE(port_open(n, 9600, "8N1")) << n;
    unsetenv(("QX_COM" + std::to_string(n) + "_DEVICE").c_str());
  }
  setenv("QX_COM5_DEVICE", "/nonexistent/tty", 1);
  EXPECT_FALSE(port_open(5, 9600, "8N1"));
  // A device that is not a tty cannot be configured.
  setenv("QX_COM5_DEVICE", "/dev/null", 1);
  EXPECT_FALSE(port_open(5, 9600, "8N1"));
  EXPECT_FALSE(port_is_open());
  unsetenv("QX_COM5_DEVICE");
}

class SerialPortFake : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_fake_serial();
    set_serial_device(&fake_serial_device());
  }
  void TearDown() override {
    port_close();
    set_serial_device(nullptr);
  }
};

TEST_F(SerialPortFake, RtsFollowsOpenAndCloseAndCloseIsIdempotent) {
  ASSERT_TRUE(port_open(2, 9600, "8N1"));
  EXPECT_TRUE(fake_serial().rts);
  EXPECT_TRUE(port_rts(false));
  EXPECT_FALSE(fake_serial().rts);
  EXPECT_TRUE(port_rts(true));
  port_close();
  EXPECT_FALSE(fake_serial().rts);
  EXPECT_FALSE(port_is_open());
  port_close();
  EXPECT_EQ(fake_serial().closes, 1);
  // A closed port neither reads nor writes.
  uint8_t byte;
  EXPECT_FALSE(port_write("a", 1));
  fake_serial().incoming.push_back(1);
  EXPECT_FALSE(port_read_byte(&byte));
}

TEST_F(SerialPortFake, OneDeviceReadServesSmallTakesAndThePurgeDropsTheRest) {
  ASSERT_TRUE(port_open(2, 9600, "8N1"));
  for (int i = 0; i < 600; ++i) fake_serial().incoming.push_back(uint8_t(i));
  // A reply's length field, then its rest: what arrived together costs
  // one read of the device, not one per take.
  uint8_t bytes[600] = {};
  ASSERT_EQ(port_read(bytes, 2), 2u);
  uint8_t byte = 0;
  ASSERT_TRUE(port_read_byte(&byte));
  EXPECT_EQ(byte, 2);
  ASSERT_EQ(port_read(bytes + 3, 500), 500u);
  EXPECT_EQ(bytes[502], uint8_t(502));
  EXPECT_EQ(fake_serial().reads, 1);
  // What the layer holds back is waiting input: the purge discards it.
  port_purge();
  EXPECT_EQ(port_read(bytes, sizeof bytes), 0u);
  EXPECT_FALSE(port_read_byte(&byte));
}

// A port whose writes fail (the adapter pulled out, the line hung up) is
// reported once, also while the quiet flag is on, and writes no more.
TEST_F(SerialPortFake, AFailedWriteIsReportedOnceAndTheRestFailAtOnce) {
  FakeUserPort capture;
  setenv("QX_COM2_DEVICE", "/dev/ttyUSB1", 1);
  ASSERT_TRUE(port_open(2, 9600, "8N1"));
  unsetenv("QX_COM2_DEVICE");
  EXPECT_TRUE(port_write("a", 1));
  EXPECT_FALSE(port_failed());
  fake_serial().fail_writes = true;
  set_quiet(true);
  EXPECT_FALSE(port_write("b", 1));
  EXPECT_TRUE(quiet());
  set_quiet(false);
  EXPECT_TRUE(port_failed());
  EXPECT_FALSE(port_write("c", 1));
  EXPECT_EQ(capture.errors, std::vector<std::string>{"error writing COM2: /dev/ttyUSB1: Input/output error"});
  EXPECT_EQ(fake_serial().writes, 2);
  // The next open starts afresh.
  port_close();
  EXPECT_FALSE(port_failed());
  fake_serial().fail_writes = false;
  ASSERT_TRUE(port_open(2, 9600, "8N1"));
  EXPECT_TRUE(port_write("d", 1));
}

// A device the user may not open, whose group may: the reason names the
// fix with the device's group (here that of a file the test owns).
TEST_F(SerialPortFake, PermissionDeniedNamesTheGroupToJoin) {
  char path[] = "/tmp/qx_serial_device.XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ::close(fd);
  fake_serial().fail_open = true;
  fake_serial().open_errno = EACCES;
  struct Case {
    mode_t mode;
    bool names_the_group;
  };
  for (const Case c : {Case{0660, true}, Case{0600, false}}) {
    ASSERT_EQ(chmod(path, c.mode), 0);
    EXPECT_FALSE(port_open_device(1, path, 9600, "8N1"));
    struct stat st;
    ASSERT_EQ(stat(path, &st), 0);
    const group* owner = getgrgid(st.st_gid);
    ASSERT_NE(owner, nullptr);
    const std::string fix = std::string("; add yourself to the group ") + owner->gr_name + ", then log in again";
    EXPECT_EQ(std::string(port_error()),
              std::string(path) + ": Permission denied" + (c.names_the_group ? fix : std::string()));
  }
  unlink(path);
}

TEST_F(SerialPortFake, FailedOpenLeavesThePortClosed) {
  fake_serial().fail_open = true;
  fake_serial().open_errno = EACCES;
  EXPECT_FALSE(port_open(1, 9600, "8N1"));
  EXPECT_EQ(std::string(port_error()), "/dev/ttyS0: Permission denied");
  EXPECT_FALSE(port_is_open());
  port_close();
  EXPECT_EQ(fake_serial().closes, 0);
}

}  // namespace
