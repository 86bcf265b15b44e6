// The fake serial device (see serial_fake.h).
#include "cardaccess/serial_fake.h"

#include "runtime/clock.h"

namespace {

// Built on first use and shared by the device functions and the tests, because SerialDevice's
// plain function pointers carry no object.
FakeSerial& state() {
  static FakeSerial fake;
  return fake;
}

// The request is recorded before the failure check, so a test can inspect a refused open as well;
// opens counts successes only.
bool fake_open(const char* path, uint32_t baud, const char* format, PortLines lines) {
  FakeSerial& f = state();
  f.path = path;
  f.baud = baud;
  f.format = format;
  f.lines = lines;
  if (f.fail_open) {
    errno = f.open_errno;
    return false;
  }
  f.is_open = true;
  f.rts = true;
  ++f.opens;
  return true;
}

// A failing call still counts in writes but adds nothing to written. The callback runs after the
// bytes are stored, so a peer may look at written and answer at once.
bool fake_write(const void* bytes, size_t count) {
  FakeSerial& f = state();
  ++f.writes;
  if (f.fail_writes) {
    errno = EIO;
    return false;
  }
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  f.written.insert(f.written.end(), p, p + count);
  if (f.on_write) f.on_write(p, count);
  return f.is_open;
}

size_t fake_read(uint8_t* bytes, size_t max) {
  FakeSerial& f = state();
  ++f.reads;
  size_t n = 0;
  while (n < max && !f.incoming.empty()) {
    bytes[n++] = f.incoming.front();
    f.incoming.pop_front();
  }
  return n;
}

// Returns at once when a byte is waiting; otherwise sleeps on the runtime's
// clock in steps of kFakeWaitStepMs, letting the peer deliver what came due
// after each, until a byte is there or the wait is over. The key descriptor
// is the real one's business: the fake keys are asked between waits.
void fake_wait(int max_ms, int) {
  FakeSerial& f = state();
  ++f.waits;
  if (f.on_wait) f.on_wait();
  while (f.incoming.empty() && max_ms > 0) {
    const int step = max_ms < kFakeWaitStepMs ? max_ms : kFakeWaitStepMs;
    sleep_ms(step);
    max_ms -= step;
    if (f.on_wait) f.on_wait();
  }
}

// Drops unread input only; the record in written stays for the test.
void fake_purge() {
  FakeSerial& f = state();
  f.incoming.clear();
  ++f.purges;
}

bool fake_set_rts(bool on) {
  state().rts = on;
  return true;
}

void fake_close() {
  FakeSerial& f = state();
  f.is_open = false;
  ++f.closes;
}

const SerialDevice kFakeDevice = {fake_open, fake_write, fake_read, fake_wait, fake_purge, fake_set_rts, fake_close};

}  // namespace

FakeSerial& fake_serial() { return state(); }

// Assigns over the same object: earlier references stay valid, while callbacks, queued bytes and
// counters go.
void reset_fake_serial() { state() = FakeSerial(); }

const SerialDevice& fake_serial_device() { return kFakeDevice; }
