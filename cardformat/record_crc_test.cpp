#include "cardformat/record_crc.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

uint16_t bitwise(uint16_t crc, const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    for (int b = 0; b < 8; ++b) crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
  }
  return crc;
}

std::vector<uint8_t> random_bytes(size_t n, uint32_t seed) {
  std::vector<uint8_t> data(n);
  for (auto& b : data) b = uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
  return data;
}

const RecordCrcForm kForms[] = {RecordCrcForm::table, RecordCrcForm::clmul, RecordCrcForm::clmul512};

TEST(RecordCrc, StartOfFileRecord) {
  const uint8_t start[4] = {0, 0, 0, 0};
  EXPECT_EQ(record_crc_update(kRecordCrcStart, start, 4), 0xC266);
}

// Every length up to 600 at several start alignments, from several
// starting values, and a few large inputs: every form agrees with the
// bit-by-bit definition.
TEST(RecordCrc, EveryFormAgreesWithTheBitwiseDefinition) {
  GTEST_LOG_(INFO) << "fastest form here: " << int(record_crc_best_form());
  const std::vector<uint8_t> data = random_bytes(600 + 64, 5);
  const uint16_t starts[] = {kRecordCrcStart, 0x0000, 0xFFFF};
  for (RecordCrcForm form : kForms) {
    for (uint16_t start : starts) {
      for (size_t n = 0; n <= 600; ++n) {
        const size_t shift = (n * 7) % 64;
        ASSERT_EQ(record_crc_with(form, start, data.data() + shift, n), bitwise(start, data.data() + shift, n))
            << "form " << int(form) << " length " << n << " start " << start;
      }
    }
    for (size_t n : {4096u, 65539u, 1u << 20}) {
      const std::vector<uint8_t> big = random_bytes(n, uint32_t(n));
      EXPECT_EQ(record_crc_with(form, kRecordCrcStart, big.data(), n), bitwise(kRecordCrcStart, big.data(), n))
          << "form " << int(form) << " length " << n;
    }
    // All zero bytes and all one bytes: no lane may drop a carry.
    for (uint8_t fill : {uint8_t(0x00), uint8_t(0xFF)}) {
      const std::vector<uint8_t> same(1000, fill);
      EXPECT_EQ(record_crc_with(form, kRecordCrcStart, same.data(), same.size()),
                bitwise(kRecordCrcStart, same.data(), same.size()));
    }
  }
}

TEST(RecordCrc, SplitUpdatesGiveTheSameResultAsOne) {
  const std::vector<uint8_t> data = random_bytes(1000, 9);
  for (size_t split : {0u, 4u, 13u, 64u, 100u, 999u}) {
    uint16_t first = record_crc_update(kRecordCrcStart, data.data(), split);
    EXPECT_EQ(record_crc_update(first, data.data() + split, data.size() - split),
              bitwise(kRecordCrcStart, data.data(), data.size()))
        << split;
  }
}

}  // namespace
