// A serial device for tests: records what the serial port layer does with
// it and lets the test play the peer at the other end of the line.
//
//   reset_fake_serial();
//   fake_serial().on_write = [](const uint8_t* p, size_t n) { ... };
//   set_serial_device(&fake_serial_device());
//
// The peer answers by appending to `incoming` (from on_write, or from
// on_wait while the layer waits). A wait sleeps on the runtime's clock
// (runtime/clock.h) in steps of kFakeWaitStepMs, until a byte is there:
// under the virtual clock of runtime/clock_fake.h it moves that clock on at
// once, so time-outs of seconds cost no real time, and bytes arrive within
// a step of when the peer made them due; under the system clock it sleeps
// for real.
#pragma once

#include <cerrno>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "cardaccess/serial_port.h"

constexpr int kFakeWaitStepMs = 5;

struct FakeSerial {
  bool fail_open = false;  // the next opens fail, with errno open_errno
  int open_errno = ENOENT;
  bool fail_writes = false;  // writes fail with EIO (an adapter pulled out)
  std::string path;          // what the last open asked for
  uint32_t baud = 0;
  std::string format;
  PortLines lines = PortLines::standard;
  bool is_open = false;
  bool rts = false;
  int opens = 0;
  int closes = 0;
  int purges = 0;
  int writes = 0;                // write calls that reached the device
  int reads = 0;                 // read calls
  int waits = 0;                 // wait calls
  std::vector<uint8_t> written;  // every byte written, in order
  std::deque<uint8_t> incoming;  // bytes the layer will read
  std::function<void(const uint8_t* bytes, size_t count)> on_write;
  // Before each wait, and after its sleep when nothing was waiting: adds
  // the bytes that have come due by now.
  std::function<void()> on_wait;
};

FakeSerial& fake_serial();
void reset_fake_serial();
const SerialDevice& fake_serial_device();
