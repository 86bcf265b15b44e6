// The serial port layer: one COM port per process, raw, non-blocking.
//
// COM port n (1..9) is the device named by QX_COM<n>_DEVICE, else
// /dev/ttyS<n-1>. The port is opened exclusively (TIOCEXCL and flock), in
// raw mode without flow control, DTR on and RTS raised; port_close() lowers
// RTS. Reads never block: callers poll, waiting in port_wait() between polls
// so that a waiting link uses next to no CPU.
#pragma once

#include <cstddef>
#include <cstdint>

// Opens and configures COM<port_number> with the baud rate (any value; the
// non-standard ones through termios2) and the character format ("8N1": data
// bits 7/8, parity N/E/O, stop bits 1/2; an unknown or missing character
// leaves that setting as it was). False on any failure; no message.
bool port_open(unsigned port_number, uint32_t baud, const char* format);
bool port_is_open();

// Writes all bytes in order; returns the success of the write.
bool port_write(const void* bytes, size_t count);
// Returns at once: true when a byte was waiting and is now in *byte.
bool port_read_byte(uint8_t* byte);
// Waits at most max_ms for a byte to arrive (or for the port to fail).
void port_wait(int max_ms);
// Discards everything in the receive and transmit queues.
void port_purge();
// Raises or lowers RTS (nothing to do on a device without modem lines).
bool port_rts(bool on);
// Lowers RTS and closes; does nothing when no port is open.
void port_close();

// The device path of COM<port_number> (for messages and tests).
void port_device_path(unsigned port_number, char* path, size_t size);

// The seam under the layer. The real one speaks termios; tests install a
// fake that plays a peer. All members must be set.
struct SerialDevice {
  bool (*open)(const char* path, uint32_t baud, const char* format);
  bool (*write)(const void* bytes, size_t count);
  bool (*read_byte)(uint8_t* byte);
  void (*wait)(int max_ms);
  void (*purge)();
  bool (*set_rts)(bool on);
  void (*close)();
};
const SerialDevice& termios_serial_device();
// Installs `device` (nullptr restores the termios one). Only while closed.
void set_serial_device(const SerialDevice* device);
