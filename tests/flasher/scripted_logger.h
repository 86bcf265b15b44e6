// A scripted logger on the master side of a pseudo-terminal: answers the
// firmware tool's commands (version, sector read, format, create file, file
// data, close file, take firmware) and records what it was sent.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/pseudo_terminal.h"

using Bytes = std::vector<uint8_t>;

// Plays the logger's end of the serial line for a test, on a thread of its own. After start(),
// serve() answers each SOH, gathers the frame that follows and hands it to answer(), which records
// it, updates the pretend card and replies. The recorded fields are plain members without a lock,
// so inputs are set before start() and results read only after stop() has joined the thread.
class ScriptedLogger {
 public:
  // Set before start().
  bool silent = false;                  // never answers SOH
  // A non-zero status also keeps the command from taking effect: the request is recorded, but the
  // reply carries no data.
  std::map<uint8_t, uint8_t> status_for;  // reply status by command (else 0)
  std::array<uint8_t, 512> sector0{};
  std::string version = "QXL V1.23";
  std::string new_version = "QXL V2.00";

  // Read after stop().
  std::vector<Bytes> requests;  // every request frame with its check byte
  int bad_frames = 0;           // frames whose check byte was wrong
  std::string file_name;
  Bytes file_data;
  std::vector<size_t> blocks;
  Bytes format_params;
  bool closed = false;
  bool taken = false;

  static constexpr uint8_t kFileNumber = 3;

  explicit ScriptedLogger(PseudoTerminal& line) : line_(line) {}
  ~ScriptedLogger() { stop(); }

  void start() {
    running_ = true;
    thread_ = std::thread([this] { serve(); });
  }
  // The joinable() check lets the destructor call this again after a test already has.
  void stop() {
    running_ = false;
    if (thread_.joinable()) thread_.join();
  }

  std::vector<uint8_t> commands() const {
    std::vector<uint8_t> codes;
    for (const Bytes& r : requests) codes.push_back(r[3]);
    return codes;
  }

  static std::array<uint8_t, 512> boot_sector() {
    std::array<uint8_t, 512> s{};
    s[0] = 0xFA;
    s[510] = 0x55;
    s[511] = 0xAA;
    return s;
  }

 private:
  void serve() {
    // Kept across reads, because a frame may arrive in several pieces.
    Bytes frame;
    bool in_frame = false;
    while (running_) {
      std::string got;
      if (!line_.read_some(&got, 20)) continue;
      for (char c : got) {
        const uint8_t byte = static_cast<uint8_t>(c);
        if (!in_frame) {
          if (byte == 0x01 && !silent) {
            send({0x02});
            in_frame = true;
            frame.clear();
          }
          continue;
        }
        frame.push_back(byte);
        // The first two bytes hold the length, low byte first, without the check byte. A command
        // without parameters has length 4 and is complete at five bytes.
        if (frame.size() >= 2 && frame.size() > static_cast<size_t>(frame[0] | frame[1] << 8)) {
          in_frame = false;
          answer(frame);
        }
      }
    }
  }

  void answer(const Bytes& frame) {
    requests.push_back(frame);
    uint8_t check = 0;
    // The check byte is the XOR of the bytes before it, so an intact frame comes to 0. A bad one
    // is counted but still answered.
    for (uint8_t b : frame) check ^= b;
    if (check != 0) ++bad_frames;
    const uint8_t code = frame[3];
    const Bytes params(frame.begin() + 4, frame.end() - 1);
    const auto forced = status_for.find(code);
    const uint8_t status = forced == status_for.end() ? 0 : forced->second;
    Bytes data;
    if (status == 0) {
      switch (code) {
        case 0x02:
          data.assign(version.begin(), version.end());
          data.push_back(0);
          break;
        case 0x0C:
          data.assign(sector0.begin(), sector0.end());
          break;
        case 0x0F:
          format_params = params;
          // A later sector read then finds the boot sector.
          sector0 = boot_sector();
          break;
        case 0x14:
          file_name.assign(params.begin() + 5, params.end());
          if (!file_name.empty() && file_name.back() == '\0') file_name.pop_back();
          data = {kFileNumber};
          break;
        case 0x18:
          // Data for another file number is dropped, though the reply still reports status 0.
          if (params.size() >= 5 && params[4] == kFileNumber) {
            file_data.insert(file_data.end(), params.begin() + 5, params.end());
            blocks.push_back(params.size() - 5);
          }
          break;
        case 0x1A:
          closed = params.size() == 1 && params[0] == kFileNumber;
          break;
        case 0x09:
          taken = true;
          version = new_version;
          break;
      }
    }
    Bytes reply = {0, 0, frame[2], status};
    reply.insert(reply.end(), data.begin(), data.end());
    // Set before the check byte is added, so it isn't counted: "QXL V1.23" with its NUL gives 4 +
    // 10 = 14.
    reply[0] = static_cast<uint8_t>(reply.size() & 0xFF);
    reply[1] = static_cast<uint8_t>(reply.size() >> 8);
    uint8_t sum = 0;
    for (uint8_t b : reply) sum ^= b;
    reply.push_back(sum);
    Bytes out = {0x06};
    out.insert(out.end(), reply.begin(), reply.end());
    send(out);
  }

  void send(const Bytes& bytes) { line_.write_all(bytes.data(), bytes.size()); }

  PseudoTerminal& line_;
  std::atomic<bool> running_{false};
  std::thread thread_;
};
