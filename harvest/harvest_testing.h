// For the unit tests of the reading steps: small card images built sector
// by sector, an operation with the image opened, and a user port that
// records errors and plays back keys.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cardaccess/card_access.h"
#include "cardformat/card_layout.h"
#include "cardformat/record_format.h"
#include "harvest/card_header.h"
#include "runtime/log.h"
#include "runtime/operation.h"
#include "runtime/options.h"
#include "runtime/user_port.h"
#include "runtime/user_port_fake.h"
#include "tests/support/temp_dir.h"

namespace harvest_testing {

// The capturing user port, with its statuses and scripted keys.
using TestPort = FakeUserPort;

// Writes one slot into a data sector's record area (no sealing).
inline void put_slot(uint8_t* sector, size_t offset, uint16_t length, uint8_t type,
                     const std::vector<uint8_t>& data = {}) {
  uint8_t* area = sector + kRecordAreaOffset;
  put_u16(area + offset, length);
  area[offset + 2] = type;
  for (size_t i = 0; i < data.size() && offset + 3 + i < kRecordAreaSize; ++i) area[offset + 3 + i] = data[i];
}

inline std::vector<uint8_t> bytes_of(size_t count, uint8_t first = 'a') {
  std::vector<uint8_t> data(count);
  for (size_t i = 0; i < count; ++i) data[i] = uint8_t(first + i % 26);
  return data;
}

// A card image held in memory and written to a file on save().
struct TestCard {
  static constexpr uint32_t kMaster = 0x4A3B2C1Du;
  std::unique_ptr<TempDir> folder = std::make_unique<TempDir>();  // removed with the card
  std::string dir = folder->path();
  std::string path = dir + "/card.img";
  std::vector<uint8_t> bytes;
  uint32_t first = 2;

  // `sectors` is N in the master sector; the image may be given fewer
  // sectors (image_sectors) to make the last ones unreadable.
  explicit TestCard(uint32_t sectors, uint32_t first_data = 2, bool ring = false, uint32_t image_sectors = 0)
      : first(first_data) {
    bytes.assign(size_t(image_sectors ? image_sectors : sectors) * kSectorSize, 0);
    memset(sector(0), 0xFF, kSectorSize);
    MasterSector master;
    master.header = {kMaster, kMasterSector, 0};
    master.first_data = first_data;
    master.sector_count = sectors;
    master.params.flags = ring ? kFlagOverwriteOld : 0;
    master.params.baudrate = 9600;
    master.params.parameter = 1;  // 8N1
    master.params.timeout = 100;
    write_master_sector(sector(1), master);
    seal(1);
  }
  TestCard(const TestCard&) = delete;
  TestCard& operator=(const TestCard&) = delete;
  TestCard(TestCard&&) noexcept = default;
  uint8_t* sector(uint32_t n) { return bytes.data() + size_t(n) * kSectorSize; }

  // Starts data sector n afresh: header, record area all 0xFF.
  uint8_t* data_sector(uint32_t n, uint32_t sequence, uint32_t master = kMaster) {
    uint8_t* s = sector(n);
    memset(s, 0xFF, kSectorSize);
    write_sector_header(s, {master, sequence, 0});
    return s;
  }
  void seal(uint32_t n) { seal_sector(sector(n)); }

  // A data sector holding whole records (type, data) from offset 0, sealed.
  void records(uint32_t n, uint32_t sequence, const std::vector<std::pair<uint8_t, std::vector<uint8_t>>>& list) {
    uint8_t* s = data_sector(n, sequence);
    size_t offset = 0;
    for (const auto& [type, data] : list) {
      put_slot(s, offset, uint16_t(data.size()), type, data);
      offset = next_slot_offset(offset, uint16_t(data.size()));
    }
    seal(n);
  }

  void save() const {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
};

// One reading operation on a saved card: options reset, log in the card's
// folder, card opened. Set options before calling open().
struct Reading {
  OperationScope scope;
  std::string log_path;

  bool open(const TestCard& card, bool header = true) {
    log_path = card.dir + "/harvest.log";
    set("driver", card.path);
    if (!log_open(log_path.c_str())) return false;
    if (!card_open(CardUse::read_only)) return false;
    return !header || check_card_header();
  }
  static void set(const char* name, const std::string& value) { option_set(OptionSet::harvest, name, value.c_str()); }
  // Log messages without their time stamps.
  std::vector<std::string> log() const {
    std::vector<std::string> lines;
    std::istringstream in(read_file(log_path));
    std::string line;
    while (std::getline(in, line)) lines.push_back(line.size() > 20 ? line.substr(20) : line);
    return lines;
  }
};

}  // namespace harvest_testing
