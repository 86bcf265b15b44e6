#include "harvest/record_crc.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

uint16_t bitwise(uint16_t crc, const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    // The low bit leaves first, as the reflected polynomial requires: a crc of 0x0001 becomes
    // 0xA001 after one step, 0x0002 just 0x0001.
    for (int b = 0; b < 8; ++b) crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
  }
  return crc;
}

TEST(RecordCrc, StartOfFileRecordAndEveryLengthAgreeWithTheBitwiseForm) {
  const uint8_t start[4] = {0, 0, 0, 0};
  EXPECT_EQ(record_crc_update(kRecordCrcStart, start, 4), 0xC266);
  std::vector<uint8_t> data(600);
  uint32_t x = 5;
  for (auto& b : data) b = uint8_t((x = x * 1103515245u + 12345u) >> 16);
  for (size_t n = 0; n <= data.size(); n += (n < 40 ? 1 : 37)) {
    EXPECT_EQ(record_crc_update(kRecordCrcStart, data.data(), n), bitwise(kRecordCrcStart, data.data(), n)) << n;
  }
  // Split updates give the same result as one.
  uint16_t split = record_crc_update(kRecordCrcStart, data.data(), 13);
  EXPECT_EQ(record_crc_update(split, data.data() + 13, 500), bitwise(kRecordCrcStart, data.data(), 513));
}

}  // namespace
