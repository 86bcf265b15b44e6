// For tests: binary record files built in memory, record by record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace recordfile {

struct TestRecord {
  uint16_t type;
  std::string data;
};

// One binary record with its right CRC (or a wrong one).
std::string binary_record(uint32_t counter, uint16_t type, const std::string& data, bool good_crc = true);

// A whole binary file: the start-of-file, option and comment records, the
// given card records, and the end-of-file record, numbered from 0.
std::string binary_file(const std::vector<TestRecord>& records, const std::string& options = "# options\n",
                        const std::string& comment = "");

// CTRL data: start with a version byte, error with a number.
inline std::string ctrl_start(uint8_t version) { return std::string{char(2), char(version)}; }
inline std::string ctrl_error(uint8_t number) { return std::string{char(3), char(number)}; }

}  // namespace recordfile
