// The driver's request records byte by byte, and the framing limits that
// both the back end and the emulator rely on.
#include "cardaccess/kor_protocol.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The offset is chosen so that its halves differ: 0x0000000304050600 splits into the low half
// 0x04050600, stored as 00 06 05 04, and the high half 3, which lies apart from it at byte 12 of a
// read request and byte 20 of a write header.
TEST(KorProtocol, ReadAndWriteRequestsPlaceEveryFieldAtItsOffset) {
  KorTransfer t = {};
  t.access_mode = kKorAccessMode;
  t.write_guard = kKorWriteGuard;
  t.slot = 0x0102;
  t.offset = 0x0000000304050600ull;
  t.byte_count = 0x0708;

  // The guard and byte count are set in t but have no place in a read request; comparing all 32
  // bytes shows that they leave no trace there.
  uint8_t read[kKorReadRequestSize];
  kor_encode_read_request(t, read);
  std::vector<uint8_t> expected_read(32, 0);
  expected_read[0] = 2;
  expected_read[4] = 0x00, expected_read[5] = 0x06, expected_read[6] = 0x05, expected_read[7] = 0x04;
  expected_read[8] = 0x02, expected_read[9] = 0x01;
  expected_read[12] = 0x03;
  EXPECT_EQ(std::vector<uint8_t>(read, read + 32), expected_read);

  uint8_t write[kKorWriteHeaderSize];
  kor_encode_write_header(t, write);
  std::vector<uint8_t> expected_write(36, 0);
  expected_write[0] = 2;
  expected_write[2] = uint8_t(kKorWriteGuard), expected_write[3] = uint8_t(kKorWriteGuard >> 8);
  expected_write[8] = 0x00, expected_write[9] = 0x06, expected_write[10] = 0x05, expected_write[11] = 0x04;
  expected_write[12] = 0x08, expected_write[13] = 0x07;
  expected_write[16] = 0x02, expected_write[17] = 0x01;
  expected_write[20] = 0x03;
  EXPECT_EQ(std::vector<uint8_t>(write, write + 36), expected_write);

  // One record serves both decoders, which works because each clears it before filling it in.
  KorTransfer back;
  kor_decode_write_header(write, &back);
  EXPECT_EQ(back.offset, t.offset);
  EXPECT_EQ(back.write_guard, kKorWriteGuard);
  kor_decode_read_request(read, &back);
  EXPECT_EQ(back.offset, t.offset);
  EXPECT_EQ(back.slot, t.slot);
}

TEST(KorProtocol, RequestHeadersBeyondTheLimitsAreRefused) {
  struct Case {
    uint32_t input_length, output_capacity;
    bool accepted;
  };
  // The limits themselves are still accepted: 36 + 32768 = 32804 input bytes and 32768 output
  // bytes. One byte more on either side is refused.
  const Case cases[] = {
      {kKorMaxInput, kKorMaxOutput, true},
      {kKorMaxInput + 1, 0, false},
      {0, kKorMaxOutput + 1, false},
      {0xFFFFFFFF, 0, false},
  };
  for (const Case& c : cases) {
    uint8_t bytes[kKorRequestHeaderSize];
    kor_encode_request_header({kKorRequestRead, c.input_length, c.output_capacity}, bytes);
    KorRequestHeader h;
    EXPECT_EQ(kor_decode_request_header(bytes, &h), c.accepted) << c.input_length << " " << c.output_capacity;
  }
  // The remaining bytes are zero, so both lengths are within their limits and the magic alone
  // causes the refusal.
  uint8_t bytes[kKorRequestHeaderSize] = {'K', 'O', 'R', 'A'};
  KorRequestHeader h;
  EXPECT_FALSE(kor_decode_request_header(bytes, &h)) << "an answer's magic";
}

TEST(KorProtocol, DriverInformationTextsAreCutToTheirFields) {
  uint8_t raw[kKorDriverInfoSize];
  std::memset(raw, 'X', sizeof raw);  // no terminators anywhere
  // Bytes 32 and 33 lie behind both texts, so the count reads 3 while the texts stay unterminated.
  put_u16(raw + 32, 3);
  KorDriverInfo info;
  kor_decode_driver_info(raw, &info);
  EXPECT_STREQ(info.signature, "XXXX");
  EXPECT_STREQ(info.driver_name, "XXXXXXXXXXXXXXXX");
  EXPECT_EQ(info.slot_count, 3);
}

}  // namespace
