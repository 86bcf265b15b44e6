// The serial devices below a root folder of the test's own.
#include "cardaccess/serial_devices.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace {

class SerialDevices : public ::testing::Test {
 protected:
  void SetUp() override {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    grantpt(master_);
    unlockpt(master_);
    pty_ = ptsname(master_);
    run("mkdir -p " + root_ + "/dev/serial/by-id " + root_ + "/sys/class/tty/ttyS0 " + root_ + "/sys/class/tty/ttyS1");
  }
  void TearDown() override { ::close(master_); }
  static void run(const std::string& command) { ASSERT_EQ(system(command.c_str()), 0) << command; }
  void device(const std::string& name) { ASSERT_EQ(symlink(pty_.c_str(), (root_ + "/dev/" + name).c_str()), 0); }
  void uart_type(const std::string& name, int type) {
    std::ofstream(root_ + "/sys/class/tty/" + name + "/type") << type << "\n";
  }

  TempDir dir_;
  std::string root_ = dir_.path();
  int master_ = -1;
  std::string pty_;
};

TEST_F(SerialDevices, AdaptersByNameThenPortsWithoutOneAndRealUartsOnly) {
  device("ttyUSB0");
  device("ttyUSB10");
  device("ttyUSB2");
  device("ttyACM0");
  device("ttyS0");
  device("ttyS1");
  uart_type("ttyS0", 0);  // PORT_UNKNOWN: no UART there
  uart_type("ttyS1", 4);  // a 16550A
  // A name that leads nowhere (an adapter pulled out), and what is no tty.
  ASSERT_EQ(symlink("/nonexistent/ttyUSB7", (root_ + "/dev/ttyUSB7").c_str()), 0);
  run("touch " + root_ + "/dev/ttyUSBx " + root_ + "/dev/null");
  const std::string by_id = root_ + "/dev/serial/by-id/";
  ASSERT_EQ(symlink("../../ttyUSB2", (by_id + "usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0").c_str()), 0);
  ASSERT_EQ(symlink("../../ttyACM0", (by_id + "usb-Quorvex_Logger_Link_0042-if00").c_str()), 0);

  struct Expected {
    std::string path, kernel, label;
  };
  const std::vector<Expected> expected = {
      {by_id + "usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0", "ttyUSB2",
       "usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0 (ttyUSB2)"},
      {by_id + "usb-Quorvex_Logger_Link_0042-if00", "ttyACM0", "usb-Quorvex_Logger_Link_0042-if00 (ttyACM0)"},
      {root_ + "/dev/ttyUSB0", "ttyUSB0", "ttyUSB0"},
      {root_ + "/dev/ttyUSB10", "ttyUSB10", "ttyUSB10"},
      {root_ + "/dev/ttyS1", "ttyS1", "ttyS1"},
  };
  const std::vector<SerialDeviceEntry> found = list_serial_devices(root_);
  ASSERT_EQ(found.size(), expected.size());
  for (size_t i = 0; i < found.size(); ++i) {
    EXPECT_EQ(found[i].path, expected[i].path);
    EXPECT_EQ(found[i].kernel_name, expected[i].kernel);
    EXPECT_EQ(found[i].label, expected[i].label);
  }
  // The kernel's name of a by-id name, through its links.
  EXPECT_EQ(serial_kernel_name(expected[0].path), "ttyUSB2");
  EXPECT_EQ(serial_kernel_name("/dev/ttyS3"), "ttyS3");
}

TEST_F(SerialDevices, NoFolderNoDevices) { EXPECT_TRUE(list_serial_devices(root_ + "/nothing").empty()); }

}  // namespace
