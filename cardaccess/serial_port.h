// The serial port layer: one COM port per process, raw, non-blocking.
//
// COM port n (1..9) is the device named by QX_COM<n>_DEVICE, else
// /dev/ttyS<n-1>; port_open_device() opens a device named otherwise (a USB
// adapter by its /dev/serial/by-id name). The port is opened exclusively
// (TIOCEXCL and flock), in raw mode with RTS raised, asking for low
// latency; port_close() lowers RTS and leaves the settings as the open
// found them. Reads never block:
// the layer takes what has arrived in one read of the device and hands it
// out byte by byte; callers wait in port_wait() until the next byte, a key
// or their deadline, so that a waiting link sleeps.
//
// A failed open leaves the reason in port_error(); its callers report it.
// A failed write is reported here, once: it means that the adapter has gone
// or the line has hung up, so the port counts as failed from then on and
// every later write fails at once, until the port is closed.
#pragma once

#include <cstddef>
#include <cstdint>

// What the open does with DTR and flow control.
enum class PortLines {
  standard,  // DTR on, no flow control
  kept,      // DTR and RTS/CTS flow control as the port had them
};

// Opens and configures COM<port_number> with the baud rate (any value but 0,
// which would hang up the line; the non-standard ones through termios2) and
// the character format ("8N1": data bits 7/8, parity N/E/O, stop bits 1/2;
// an unknown or missing character leaves that setting as it was). Software
// flow control is always off: the bytes on the line are data. False on any
// failure, with the reason in port_error(); no message.
bool port_open(unsigned port_number, uint32_t baud, const char* format, PortLines lines = PortLines::standard);
// As port_open, on the device `path` (a by-id name, /dev/ttyUSB0, ...) in
// place of COM<port_number>'s; the port number names the port in messages.
bool port_open_device(unsigned port_number, const char* path, uint32_t baud, const char* format,
                      PortLines lines = PortLines::standard);
bool port_is_open();
// The baud rate the open port was set to; 0 while closed.
uint32_t port_baud();

// Why the last port_open() failed, for the callers' messages: the device and
// the system's reason ("/dev/ttyS0: No such file or directory"), or the
// layer's own reason for a port that has no device. A device that the user
// may not open, but its group may, names the fix: "/dev/ttyUSB0:
// Permission denied; add yourself to the group dialout, then log in again".
const char* port_error();
// True when the last port_open() failed because the user may not open the
// device (the system said EACCES or EPERM).
bool port_refused();

// Writes all bytes in order; returns the success of the write. The first
// failing write of an open port reports "error writing COM%u: %s: %s"
// (port, device, the system's reason), also while the quiet flag is on: a
// port that fails is never one of the failures an operation expects.
bool port_write(const void* bytes, size_t count);
// True once a write on the open port has failed (see above).
bool port_failed();
// Returns at once: true when a byte was waiting and is now in *byte.
bool port_read_byte(uint8_t* byte);
// Returns at once with up to `max` of the bytes that have arrived, in
// order (0 when none was waiting): what the last read of the device left
// over first, else what one read of the device brings (the rest kept for
// the next calls).
size_t port_read(uint8_t* bytes, size_t max);
// Waits at most max_ms for a byte to arrive (or for the port to fail), and
// while `key_fd` is not -1 also until that descriptor turns readable (a key
// may be waiting). Returns at once when a byte is waiting already.
void port_wait(int max_ms, int key_fd = -1);
// Discards everything in the receive and transmit queues.
void port_purge();
// Raises or lowers RTS (nothing to do on a device without modem lines).
bool port_rts(bool on);
// Lowers RTS and closes; does nothing when no port is open.
void port_close();

// The device path of COM<port_number> (for messages and tests).
void port_device_path(unsigned port_number, char* path, size_t size);

// The seam under the layer. The real one speaks termios; tests install a
// fake that plays a peer. All members must be set. A failing open or write
// returns false with errno set to the reason (EBUSY for a port that another
// program holds).
struct SerialDevice {
  bool (*open)(const char* path, uint32_t baud, const char* format, PortLines lines);
  bool (*write)(const void* bytes, size_t count);
  // Returns at once with what has arrived, at most `max` bytes (0: none).
  size_t (*read)(uint8_t* bytes, size_t max);
  // Sleeps until a byte arrives, `key_fd` (when not -1) turns readable, or
  // max_ms have passed; the fake sleeps on the runtime's clock.
  void (*wait)(int max_ms, int key_fd);
  void (*purge)();
  bool (*set_rts)(bool on);
  void (*close)();
};
const SerialDevice& termios_serial_device();
// Installs `device` (nullptr restores the termios one). Only while closed.
void set_serial_device(const SerialDevice* device);
