#include "cardformat/protocol_code.h"

#include <gtest/gtest.h>

#include "cardformat/card_layout.h"

namespace {

uint8_t xor_of_bytes(uint32_t code) { return uint8_t(code ^ (code >> 8) ^ (code >> 16) ^ (code >> 24)); }

TEST(ProtocolCode, CanonicalCodesPassAndDecodeToTheirNumbers) {
  for (uint32_t number : {0u, 1u, 2u, 128u}) {
    const uint32_t code = protocol_code(number);
    EXPECT_NE(code, 0u) << number;
    EXPECT_EQ(xor_of_bytes(code), kProtocolCheckByte) << number;
    uint8_t decoded = 0xAA;
    ASSERT_TRUE(protocol_number(code, &decoded)) << number;
    EXPECT_EQ(decoded, number);
  }
  EXPECT_EQ(protocol_code(0), kProtocolCode0);
  EXPECT_EQ(protocol_code(128), kProtocolCode128);
}

TEST(ProtocolCode, OtherNumbersHaveNoCode) {
  for (uint32_t number : {3u, 127u, 129u, 255u, 256u, 0x10000u}) EXPECT_EQ(protocol_code(number), 0u) << number;
}

TEST(ProtocolCode, CheckByteIsNotZeroSoCodeZeroIsInvalid) {
  EXPECT_NE(kProtocolCheckByte, 0);
  uint8_t number = 0x55;
  EXPECT_FALSE(protocol_number(0, &number));
  EXPECT_EQ(number, 0x55);
  EXPECT_FALSE(protocol_number(0xFFFFFFFFu, &number));
}

TEST(ProtocolCode, FieldsSitAtDifferentPlaces) {
  for (int i = 0; i < 4; ++i)
    for (int j = i + 1; j < 4; ++j) EXPECT_NE(kProtocolFieldShift[i], kProtocolFieldShift[j]);
}

// Flipping one bit position in two bytes keeps the exclusive-or, so the code
// stays valid; when that position is free in both bytes, the number stays.
TEST(ProtocolCode, CodesDifferingOnlyInFreeBitsDecodeAlike) {
  for (uint32_t number : {0u, 1u, 2u, 128u}) {
    const uint32_t canonical = protocol_code(number);
    int variants = 0;
    for (unsigned bit = 0; bit < 8; ++bit) {
      for (unsigned a = 0; a < 4; ++a) {
        for (unsigned b = a + 1; b < 4; ++b) {
          auto is_free = [&](unsigned byte) {
            return bit < kProtocolFieldShift[byte] || bit > kProtocolFieldShift[byte] + 1;
          };
          if (!is_free(a) || !is_free(b)) continue;
          const uint32_t code = canonical ^ (1u << (8 * a + bit)) ^ (1u << (8 * b + bit));
          uint8_t decoded = 0xAA;
          ASSERT_TRUE(protocol_number(code, &decoded)) << std::hex << code;
          EXPECT_EQ(decoded, number) << std::hex << code;
          ++variants;
        }
      }
    }
    EXPECT_GT(variants, 0);
    // A single flipped free bit breaks the check byte.
    uint8_t decoded = 0;
    EXPECT_FALSE(protocol_number(canonical ^ 0x80u, &decoded));
  }
}

// A flipped field bit, compensated in another byte's free bit at the same
// place, stays valid and decodes to another number: every field counts.
TEST(ProtocolCode, EveryFieldBitChangesTheNumber) {
  const uint32_t canonical = protocol_code(0);
  for (unsigned byte = 0; byte < 4; ++byte) {
    for (unsigned k = 0; k < 2; ++k) {
      const unsigned bit = kProtocolFieldShift[byte] + k;
      unsigned other = (byte + 1) % 4;
      while (bit >= kProtocolFieldShift[other] && bit <= kProtocolFieldShift[other] + 1) other = (other + 1) % 4;
      const uint32_t code = canonical ^ (1u << (8 * byte + bit)) ^ (1u << (8 * other + bit));
      uint8_t decoded = 0;
      ASSERT_TRUE(protocol_number(code, &decoded));
      EXPECT_EQ(decoded, 1u << (2 * byte + k)) << byte << "/" << k;
    }
  }
}

// The reading side passes the 16-bit value at offsets 52 and 53; a protocol
// number of 3 there has no canonical code and prints as 0.
TEST(ProtocolCode, UnknownStoredNumberPrintsAsZero) {
  EXPECT_EQ(protocol_code(3), 0u);
  EXPECT_EQ(protocol_code(0x0180), 0u);  // byte 53 not 0
}

}  // namespace
