// The serial port layer over a real pseudo-terminal and over the fake.
#include <asm/termbits.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "cardaccess/serial_fake.h"
#include "cardaccess/serial_port.h"
#include "cardaccess/serial_termios.h"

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
    ::close(master_);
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
  };
  const Case cases[] = {{"8N1", 19200, false}, {"7E2", 9600, true}, {"8N2", 54600, true},
                        {"8N1", 250000, false}, {"8N1", 500000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.format) + " " + std::to_string(c.baud));
    Pty pty;
    pty.set_cflag(c.two_stop ? 0 : CSTOPB, c.two_stop ? CSTOPB : 0);
    ASSERT_TRUE(port_open(3, c.baud, c.format));
    struct termios2 tio = pty.settings();
    EXPECT_EQ((tio.c_cflag & CSTOPB) != 0, c.two_stop);
    EXPECT_EQ(tio.c_ospeed, c.baud);
    EXPECT_EQ(tio.c_ispeed, c.baud);
    EXPECT_EQ(tio.c_cflag & CRTSCTS, 0u);
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | ICRNL | INLCR | ISTRIP), 0u);
    EXPECT_EQ(tio.c_oflag & OPOST, 0u);
    EXPECT_EQ(tio.c_cc[VMIN], 0);
    EXPECT_EQ(tio.c_cc[VTIME], 0);
    port_close();
  }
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

TEST_F(SerialPortFake, FailedOpenLeavesThePortClosed) {
  fake_serial().fail_open = true;
  EXPECT_FALSE(port_open(1, 9600, "8N1"));
  EXPECT_FALSE(port_is_open());
  port_close();
  EXPECT_EQ(fake_serial().closes, 0);
}

}  // namespace
