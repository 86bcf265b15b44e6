// Card images for the harvest end-to-end tests: a card prepared and recorded
// by the fixture writer into an image file, the harvest program run on it,
// and the three record file formats taken apart again.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cardformat/card_layout.h"
#include "cardformat/record_format.h"
#include "sim/cardwriter/card_damage.h"
#include "sim/cardwriter/card_writer.h"
#include "sim/cardwriter/sector_sink.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace harvest_e2e {

using Bytes = std::vector<uint8_t>;

struct Rec {
  uint16_t type;
  Bytes data;
  bool operator==(const Rec&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const Rec& r) {
  os << "{type " << r.type << ", " << r.data.size() << " bytes}";
  return os;
}

// The bytes a reading should deliver, from what the writer recorded.
inline std::vector<Rec> recs(const std::vector<cardwriter::RecordedRecord>& list) {
  std::vector<Rec> out;
  for (const auto& r : list) out.push_back({r.type, r.data});
  return out;
}

inline std::string text_of(const Bytes& b) { return std::string(b.begin(), b.end()); }

// CRC-16, reflected polynomial 0xA001, from 0x4B4F, bit by bit.
inline uint16_t crc16(const uint8_t* p, size_t n) {
  uint16_t crc = 0x4B4F;
  for (size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    for (int b = 0; b < 8; ++b) crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
  }
  return crc;
}

struct BinaryRecord {
  uint32_t counter;
  uint16_t crc;
  Rec rec;
};

// Splits a binary record file; fails the test on a broken frame or crc.
inline std::vector<BinaryRecord> parse_binary(const std::string& file) {
  std::vector<BinaryRecord> out;
  size_t at = 0;
  const auto* p = reinterpret_cast<const uint8_t*>(file.data());
  while (at < file.size()) {
    if (file.size() - at < 10) {
      ADD_FAILURE() << "cut header at " << at;
      break;
    }
    uint16_t length = get_u16(p + at + 6);
    if (file.size() - at - 10 < length) {
      ADD_FAILURE() << "cut data at " << at;
      break;
    }
    BinaryRecord r{
        get_u32(p + at), get_u16(p + at + 4), {get_u16(p + at + 8), Bytes(p + at + 10, p + at + 10 + length)}};
    EXPECT_EQ(r.crc, crc16(p + at + 6, 4 + length)) << "record " << r.counter;
    out.push_back(r);
    at += 10 + length;
  }
  return out;
}

inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// The ascii listing line of a card record.
inline std::string ascii_line(uint32_t counter, const Rec& r) {
  char head[16];
  snprintf(head, sizeof head, "#%08lu ", (unsigned long)counter);
  std::string line = head;
  if (r.type == kRecordData) {
    line += "DATA ";
    for (uint8_t b : r.data) line += (b < 0x20 || b == 0x7F) ? '.' : char(b);
  } else if (r.type == kRecordCtrl) {
    uint8_t code = r.data.size() > 0 ? r.data[0] : 0, arg = r.data.size() > 1 ? r.data[1] : 0;
    char text[32];
    if (code == 1)
      snprintf(text, sizeof text, "(init)");
    else if (code == 2)
      snprintf(text, sizeof text, "(start V%d.%d)", arg >> 4, arg & 15);
    else if (code == 3)
      snprintf(text, sizeof text, "(error %d)", arg);
    else
      snprintf(text, sizeof text, "(?)");
    line += "CTRL ";
    line += text;
  } else {
    line += "????";
  }
  return line;
}

// A card image in a fresh folder, prepared and then recorded through the
// writer; run() reads it with the built harvest.
class Card {
 public:
  explicit Card(const cardwriter::CardPlan& plan, uint32_t image_sectors = 0) {
    path = dir.file("card.img");
    std::string error;
    sink = cardwriter::ImageFileSink::create(path, image_sectors ? image_sectors : plan.sectors, &error);
    EXPECT_TRUE(sink) << error;
    EXPECT_TRUE(cardwriter::prepare_card(*sink, plan, &error)) << error;
    writer = std::make_unique<cardwriter::CardWriter>(*sink);
    EXPECT_TRUE(writer->open()) << writer->error();
  }

  // Records `count` records of mixed lengths (1..500) and types.
  void record_mixed(size_t count, uint32_t seed = 1) {
    uint32_t x = seed;
    for (size_t i = 0; i < count; ++i) {
      x = x * 1103515245u + 12345u;
      uint32_t kind = (x >> 8) % 16;
      if (kind == 0) {
        ASSERT_TRUE(writer->append_start(uint8_t(x >> 16)));
      } else if (kind == 1) {
        ASSERT_TRUE(writer->append_error(uint8_t(x >> 16)));
      } else {
        size_t length = 1 + (x >> 12) % 500;
        Bytes data(length);
        for (size_t k = 0; k < length; ++k) data[k] = uint8_t(x + k * 31);
        ASSERT_TRUE(writer->append_data(data));
      }
    }
  }
  std::vector<Rec> expected() const { return recs(writer->readable()); }

  void finish() {
    ASSERT_TRUE(writer->finish());
    ASSERT_TRUE(sink->flush());
  }

  // Runs harvest on the card with prompt 0, a log, and the given options.
  ProgramResult run(std::vector<std::string> options, const std::string& stdin_data = "") {
    EXPECT_TRUE(sink->flush());
    ProgramRun run;
    run.args = {program_path("harvest"), "driver=" + path, "logfile=" + dir.file("harvest.log"), "prompt=0",
                "recordoutput=" + out()};
    for (auto& o : options) run.args.push_back(o);
    run.cwd = dir.path();
    run.stdin_data = stdin_data;
    run.timeout_ms = 30000;
    return run_program(run);
  }
  std::string out() const { return dir.file("records.out"); }
  std::string output() const { return read_file(out()); }
  // Log messages without time stamps.
  std::vector<std::string> log() const {
    std::vector<std::string> lines;
    for (auto& l : lines_of(read_file(dir.file("harvest.log")))) lines.push_back(l.size() > 20 ? l.substr(20) : l);
    return lines;
  }
  bool logged(const std::string& message) const {
    for (auto& l : log())
      if (l == message) return true;
    return false;
  }

  // Reads, changes and reseals one sector of the image.
  template <typename Change>
  void edit_sector(uint32_t n, Change change) {
    uint8_t s[kSectorSize];
    ASSERT_TRUE(sink->read(n, s));
    change(s);
    seal_sector(s);
    ASSERT_TRUE(sink->write(n, s));
    ASSERT_TRUE(sink->flush());
  }

  TempDir dir;
  std::string path;
  std::unique_ptr<cardwriter::ImageFileSink> sink;
  std::unique_ptr<cardwriter::CardWriter> writer;
};

// The card records of a binary file (between the comment and end records).
inline std::vector<Rec> card_records(const std::vector<BinaryRecord>& file) {
  std::vector<Rec> out;
  for (size_t i = 3; i + 1 < file.size(); ++i) out.push_back(file[i].rec);
  return out;
}

}  // namespace harvest_e2e
