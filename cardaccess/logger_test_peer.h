// For tests: a scripted logger on the fake serial device. It answers SOH
// with STX and a complete request frame with ACK and the reply that the
// test's handler builds, and records every request frame it took.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <vector>

#include "cardaccess/logger_link.h"
#include "cardaccess/serial_fake.h"
#include "cardaccess/serial_port.h"
#include "runtime/clock_fake.h"

struct PeerReply {
  uint8_t status = 0;
  std::vector<uint8_t> data;
  bool silent = false;       // no ACK and no reply
  bool bad_check = false;    // reply with a wrong check byte
  int length_delta = 0;      // added to the reply's length field
  size_t cut = 0;            // drop this many bytes from the reply's end
};

// Builds a reply frame: length, sequence, status, data, check byte.
inline std::vector<uint8_t> reply_frame(uint8_t sequence, const PeerReply& r) {
  size_t length = 4 + r.data.size() + size_t(r.length_delta);
  std::vector<uint8_t> f(4 + r.data.size());
  f[0] = uint8_t(length);
  f[1] = uint8_t(length >> 8);
  f[2] = sequence;
  f[3] = r.status;
  std::copy(r.data.begin(), r.data.end(), f.begin() + 4);
  uint8_t check = 0;
  for (uint8_t b : f) check ^= b;
  f.push_back(r.bad_check ? uint8_t(check ^ 0x55) : check);
  f.resize(f.size() - r.cut);
  return f;
}

class TestPeer {
 public:
  using Handler = std::function<PeerReply(const std::vector<uint8_t>& request)>;

  explicit TestPeer(Handler handler) : handler_(std::move(handler)) {
    reset_fake_serial();
    set_serial_device(&fake_serial_device());
    fake_serial().on_write = [this](const uint8_t* p, size_t n) {
      for (size_t i = 0; i < n; ++i) take(p[i]);
    };
  }
  ~TestPeer() {
    port_close();
    set_serial_device(nullptr);
    reset_fake_serial();
  }

  // What the logger sends for SOH (kStx, another byte, or -1: nothing),
  // and for how many SOHs before it answers STX again (-1: for ever).
  int stx_answer = kStx;
  int stx_answer_times = -1;
  int sohs = 0;
  std::vector<std::vector<uint8_t>> requests;

 private:
  void take(uint8_t byte) {
    if (!in_frame_) {
      if (byte != kSoh) return;
      ++sohs;
      if (stx_answer != kStx && stx_answer_times != 0) {
        if (stx_answer_times > 0) --stx_answer_times;
        if (stx_answer >= 0) fake_serial().incoming.push_back(uint8_t(stx_answer));
        return;
      }
      fake_serial().incoming.push_back(kStx);
      in_frame_ = true;
      frame_.clear();
      return;
    }
    frame_.push_back(byte);
    if (frame_.size() < 2 || frame_.size() <= size_t(frame_[0] | frame_[1] << 8)) return;
    in_frame_ = false;
    requests.push_back(frame_);
    PeerReply r = handler_(frame_);
    if (r.silent) return;
    fake_serial().incoming.push_back(kAck);
    for (uint8_t b : reply_frame(frame_[2], r)) fake_serial().incoming.push_back(b);
  }

  Handler handler_;
  bool in_frame_ = false;
  std::vector<uint8_t> frame_;
};

// Short link times for tests, set through the environment as a user would.
inline void short_link_times() {
  setenv("QX_TSOHSTX", "100", 1);
  setenv("QX_TCMDACK", "100", 1);
  setenv("QX_TCMDRSP", "500", 1);
  setenv("QX_TBYTBYT", "100", 1);
}

inline void clear_link_environment() {
  for (const char* name : {"QX_COM", "QX_MAXRATE", "QX_BAUDRATE", "QX_TSOHSTX", "QX_TCMDACK", "QX_TCMDRSP", "QX_TBYTBYT"}) {
    unsetenv(name);
  }
}

// A test of the link: a fresh link with short times, none of the link's
// environment left behind, and the virtual clock, so that the link's waits
// cost no real time.
class LinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_logger_link();
    clear_link_environment();
    short_link_times();
  }
  void TearDown() override {
    clear_link_environment();
    reset_logger_link();
  }

  FakeClockScope clock_;
};
