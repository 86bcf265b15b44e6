// The serial devices present, for choosing a port by name: USB serial
// adapters by their /dev/serial/by-id names (which carry the adapter's
// maker, model and serial number), ttyUSB* and ttyACM* that have no such
// name, and ttyS* behind which there is a real UART (the kernel makes
// ttyS0 to ttyS31 whether or not a UART answers there).
//
// Everything is looked up below a root folder: "/" on a running system, a
// folder of its own in tests and in the bench, which then holds dev/ (the
// device nodes or links to them) and sys/ (the attributes). The programs
// take it from QX_SERIAL_ROOT (serial_root()).
#pragma once

#include <string>
#include <vector>

struct SerialDeviceEntry {
  std::string path;         // what to open: <root>/dev/serial/by-id/<name> or <root>/dev/ttyUSB0
  std::string kernel_name;  // ttyUSB0, ttyACM0, ttyS4
  std::string label;        // for a list: "usb-FTDI_FT232R_USB_UART_A1B2-if00-port0 (ttyUSB0)"
};

// The devices below `root`, by-id names first (sorted), then ttyACM*,
// ttyUSB* and ttyS* without one, each sorted by number.
std::vector<SerialDeviceEntry> list_serial_devices(const std::string& root);

// QX_SERIAL_ROOT without a trailing '/', or "" for the system's own root.
std::string serial_root();

// The kernel's name of the tty that `path` leads to (ttyUSB0 for a by-id
// link): the last name on the way through its symbolic links that begins
// with "tty"; else the name of the path itself.
std::string serial_kernel_name(const std::string& path);

// Where the kernel keeps the attribute `attribute` of the tty `kernel_name`
// below `root` ("" for "/"): <root>/sys/class/tty/<name>/<attribute>.
std::string serial_sysfs_path(const std::string& root, const std::string& kernel_name, const char* attribute);
