/*
 * Checks the card layout at byte level: sectors are built in memory, written through the layout
 * functions, then compared with literal offsets and byte values as well as read back. The literals
 * matter because a round trip alone would still pass if writer and reader shared the same wrong
 * offset. Master sector tests start from make_master, which writes the fields first and seals
 * last, since a later change to a byte would break the word sum. The remaining tests cover the
 * parameter codes, flag names and record slot arithmetic.
 */
#include "cardformat/card_layout.h"

#include <gtest/gtest.h>

#include <cstring>

#include "cardformat/record_format.h"

namespace {

// The fill value tells written bytes from untouched ones: tests use 0xEE where a writer must leave
// the neighbouring bytes alone, or must overwrite all of them.
struct Sector {
  uint8_t b[kSectorSize];
  explicit Sector(uint8_t fill = 0) { std::memset(b, fill, sizeof b); }
};

// A master sector as the preparation builds it: 1,000 sectors, one comment
// sector, 8E1 at 19200 bit/s, protocol number 128, time-out 50 ms.
Sector make_master(uint32_t master_number) {
  Sector s(0xEE);  // every byte is written
  MasterSector m;
  // The checksum is given as 0 because seal_sector replaces it once the other fields are in place.
  m.header = {master_number, kMasterSector, 0};
  m.first_data = 3;
  m.sector_count = 1000;
  // 0x0027 is 39, the code that the ParameterCode table below gives for 8E1.
  m.params = RecordingParameters{kFlagOverwriteOld, 19200, 0x0027, 128, 50};
  write_master_sector(s.b, m);
  seal_sector(s.b);
  return s;
}

// The old checksum must not count towards the new one; otherwise sealing a sector a second time
// would leave a wrong sum.
TEST(SectorChecksum, SealingMakesTheWordSumZeroWhateverTheFieldHeld) {
  for (uint16_t prior : {uint16_t(0), uint16_t(0x1234), uint16_t(0xFFFF)}) {
    Sector s(0);
    for (size_t i = 0; i < kSectorSize; ++i) s.b[i] = uint8_t(i * 7 + 3);
    put_u16(s.b + kHeaderChecksumOffset, prior);
    seal_sector(s.b);
    EXPECT_EQ(sector_checksum(s.b), 0) << prior;
    // Byte 200 is the low byte of word 100 and holds 0x7B (1403 modulo 256). Flipping bit 0 makes
    // it 0x7A, so the sum drops from 0 to 0xFFFF.
    s.b[200] ^= 0x01;
    EXPECT_NE(sector_checksum(s.b), 0);
  }
}

TEST(SectorChecksum, SumsLittleEndianWordsModulo65536) {
  Sector erased(0xFF);
  // 256 words of 0xFFFF sum to 256 * 65536 - 256, which is 0xFF00 modulo 65536.
  EXPECT_EQ(sector_checksum(erased.b), 0xFF00);  // an erased sector never passes
  Sector zero(0);
  // An all-zero sector passes the sum, so a zero sum alone does not show that a sector was ever
  // written.
  EXPECT_EQ(sector_checksum(zero.b), 0);
  Sector one(0);
  one.b[511] = 0x01;  // high byte of the last word
  one.b[0] = 0x02;
  // Byte 511 adds 0x0100 as a high byte and byte 0 adds 0x0002 as a low byte.
  EXPECT_EQ(sector_checksum(one.b), 0x0102);
}

TEST(MasterSector, FieldsAtTheirOffsetsAndParsedBack) {
  Sector s = make_master(0x6512ABCD);
  EXPECT_EQ(sector_checksum(s.b), 0);
  EXPECT_EQ(get_u32(s.b + 0), 0x6512ABCDu);
  EXPECT_EQ(get_u32(s.b + 4), 1u);
  EXPECT_EQ(get_u16(s.b + 10), 499);
  EXPECT_EQ(s.b[12], 1);
  EXPECT_EQ(get_u16(s.b + 32), 0x0100);
  EXPECT_EQ(get_u16(s.b + 34), 0x0220);
  EXPECT_EQ(get_u32(s.b + 36), 3u);
  EXPECT_EQ(get_u32(s.b + 40), 1000u);
  EXPECT_EQ(get_u16(s.b + 44), 1);
  EXPECT_EQ(get_u32(s.b + 46), 19200u);
  EXPECT_EQ(get_u16(s.b + 50), 0x0027);
  EXPECT_EQ(s.b[52], 128);
  EXPECT_EQ(s.b[53], 0);
  EXPECT_EQ(get_u16(s.b + 54), 50);
  // memcmp over 19 bytes includes the trailing space and the NUL, which both belong to the
  // signature.
  EXPECT_EQ(std::memcmp(s.b + 13, "KOR CARD LAYOUT 1 \0", 19), 0);
  // make_master starts from 0xEE, so zeros here prove that the writer cleared the rest of the
  // sector.
  for (size_t i = 56; i < kSectorSize; ++i) ASSERT_EQ(s.b[i], 0) << i;

  MasterSector m;
  ASSERT_TRUE(parse_master_sector(s.b, &m));
  EXPECT_TRUE(master_signature_matches(s.b));
  EXPECT_EQ(m.header.master_number, 0x6512ABCDu);
  EXPECT_EQ(m.header.sequence, 1u);
  EXPECT_EQ(m.layout_version, 0x0220);
  EXPECT_EQ(m.first_data, 3u);
  EXPECT_EQ(m.sector_count, 1000u);
  EXPECT_EQ(m.params.flags, 1);
  EXPECT_EQ(m.params.baudrate, 19200u);
  EXPECT_EQ(m.params.parameter, 0x0027);
  EXPECT_EQ(m.params.protocol, 128);
  EXPECT_EQ(m.params.timeout, 50);
}

TEST(MasterSector, RejectsWrongFixedFields) {
  struct Case {
    size_t offset;
    uint8_t value;
    bool signature_still_matches;
  } cases[] = {
      {kMasterLengthOffset, 0xF4, true},        // length 500
      {kMasterTypeOffset, 2, true},             // a comment sector
      {kMasterMagicOffset + 1, 0x02, true},     // magic 0x0200
      {kMasterSignatureOffset + 17, 0, false},  // space of the signature missing
      {kMasterSignatureOffset + 18, 'X', false},
  };
  // Each case changes one byte of a freshly sealed sector and does not reseal it. The rejection
  // still comes from the fixed field, as parsing leaves the checksum to its caller. Wrong length,
  // type or magic passes the signature test, which looks at the 19 signature bytes alone.
  for (const Case& c : cases) {
    Sector s = make_master(1);
    s.b[c.offset] = c.value;
    MasterSector m;
    EXPECT_FALSE(parse_master_sector(s.b, &m)) << c.offset;
    EXPECT_EQ(master_signature_matches(s.b), c.signature_still_matches) << c.offset;
  }
}

TEST(SectorHeader, LittleEndianFieldsReadAndWritten) {
  Sector s(0);
  const uint8_t head[10] = {0x78, 0x56, 0x34, 0x12, 0x05, 0x00, 0x00, 0x80, 0xCD, 0xAB};
  std::memcpy(s.b, head, sizeof head);
  SectorHeader h = read_sector_header(s.b);
  EXPECT_EQ(h.master_number, 0x12345678u);
  // The bytes 05 00 00 80 give sequence number 5 with bit 31, the alternate copy mark, kept in the
  // value.
  EXPECT_EQ(h.sequence, 0x80000005u);
  EXPECT_EQ(h.checksum, 0xABCD);

  Sector t(0xEE);
  write_sector_header(t.b, h);
  EXPECT_EQ(std::memcmp(t.b, head, sizeof head), 0);
  for (size_t i = sizeof head; i < kSectorSize; ++i) ASSERT_EQ(t.b[i], 0xEE) << i;

  // Finishing a sector: its header, then the seal, the other bytes kept.
  seal_sector_with_header(t.b, 0xCAFE0001u, 7);
  EXPECT_EQ(read_sector_header(t.b).master_number, 0xCAFE0001u);
  EXPECT_EQ(read_sector_header(t.b).sequence, 7u);
  EXPECT_EQ(sector_checksum(t.b), 0);
  for (size_t i = sizeof head; i < kSectorSize; ++i) ASSERT_EQ(t.b[i], 0xEE) << i;
}

TEST(CommentHead, RemainingLengthAndTypeAtOffsets10And12) {
  Sector s(0xEE);
  write_comment_head(s.b, {0x01F4, kCommentTypeNext});
  const uint8_t head[3] = {0xF4, 0x01, 0x80};
  EXPECT_EQ(std::memcmp(s.b + 10, head, sizeof head), 0);
  // Byte 9 is the high byte of the header checksum and byte 13 the first text byte; the head must
  // not spill into either.
  EXPECT_EQ(s.b[9], 0xEE);
  EXPECT_EQ(s.b[13], 0xEE);
  const CommentHead back = read_comment_head(s.b);
  EXPECT_EQ(back.remaining, 500);
  EXPECT_EQ(back.type, kCommentTypeNext);
}

TEST(RecordingParameters, WriteTouchesOnlyTheParameterBlock) {
  Sector s(0xEE);
  // The four bytes of the baud rate differ, so a swapped byte order would show in the comparison.
  write_recording_parameters(s.b, RecordingParameters{3, 0x01020304, 0x102F, 2, 0xFFFF});
  for (size_t i = 0; i < kSectorSize; ++i)
    if (i < kParamsOffset || i >= kParamsOffset + kParamsSize) {
      ASSERT_EQ(s.b[i], 0xEE) << i;
    }
  const uint8_t expected[kParamsSize] = {3, 0, 4, 3, 2, 1, 0x2F, 0x10, 2, 0, 0xFF, 0xFF};
  EXPECT_EQ(std::memcmp(s.b + kParamsOffset, expected, kParamsSize), 0);
  RecordingParameters p = read_recording_parameters(s.b);
  EXPECT_EQ(p.flags, 3);
  EXPECT_EQ(p.baudrate, 0x01020304u);
  EXPECT_EQ(p.parameter, 0x102F);
  EXPECT_EQ(p.protocol, 2);
  EXPECT_EQ(p.timeout, 0xFFFF);
  // Byte 53 is the protocol number's high byte: not 0, no known protocol.
  s.b[kParamsProtocolOffset + 1] = 1;
  // Byte 52 still holds 2, a known protocol; only reading byte 53 along with it turns the value
  // into 0x0102, which has no code.
  EXPECT_EQ(read_recording_parameters(s.b).protocol, 0x0102);
  EXPECT_EQ(protocol_code(read_recording_parameters(s.b).protocol), 0u);
}

// Letter case and text after the third character are ignored, while a text that is too short or
// out of order fails.
TEST(ParameterCode, TableAndMatchingRules) {
  struct Case {
    const char* text;
    bool valid;
    uint16_t code;
  } cases[] = {
      {"8N1", true, 1},    {"8n1", true, 1},    {"8N1x", true, 1},   {"8N2", true, 9},  {"7E1", true, 35},
      {"7E2", true, 43},   {"8E1", true, 39},   {"8e1", true, 39},   {"8E2", true, 47}, {"7O1", true, 4131},
      {"7O2", true, 4139}, {"8O1", true, 4135}, {"8o2", true, 4143}, {"9N1", false, 0}, {"8X1", false, 0},
      {"8N3", false, 0},   {"8N", false, 0},    {"8", false, 0},     {"", false, 0},    {"N81", false, 0},
  };
  for (const Case& c : cases) {
    // 0xBEEF is not a code in the table, so a write on failure would be noticed.
    uint16_t code = 0xBEEF;
    EXPECT_EQ(parameter_code(c.text, &code), c.valid) << c.text;
    if (c.valid) {
      EXPECT_EQ(code, c.code) << c.text;
    } else {
      EXPECT_EQ(code, 0xBEEF) << c.text;  // left alone on failure
    }
  }
}

TEST(ParameterName, NamesEveryCodeAndUnknownAsQuestionMarks) {
  for (const char* text : {"8N1", "8E1", "8O1", "7E1", "7O1", "8N2", "8E2", "8O2", "7E2", "7O2"}) {
    uint16_t code = 0;
    ASSERT_TRUE(parameter_code(text, &code));
    EXPECT_STREQ(parameter_name(code), text);
  }
  EXPECT_STREQ(parameter_name(0), "???");
  // 0x1001 is the 8N1 code with bit 12 added, the bit by which 8O1 (0x1027) differs from 8E1
  // (0x0027). The combination is no listed code, so it gets no name.
  EXPECT_STREQ(parameter_name(0x1001), "???");
}

TEST(FlagNames, EachBitNamesItsMode) {
  struct Case {
    uint16_t flags;
    const char* memoryfull;
    const char* rtscontrol;
  } cases[] = {{0, "stop_logger", "recording"},
               {1, "overwrite_old", "recording"},
               {2, "stop_logger", "outofmemory"},
               {3, "overwrite_old", "outofmemory"},
               {0xFFFC, "stop_logger", "recording"}};
  for (const Case& c : cases) {
    EXPECT_STREQ(memoryfull_name(c.flags), c.memoryfull) << c.flags;
    EXPECT_STREQ(rtscontrol_name(c.flags), c.rtscontrol) << c.flags;
  }
}

TEST(RecordFormat, NextSlotSkipsOneFillByteForOddSlots) {
  // The expected values follow offset + 3 + size, rounded up to even: size 1 gives 4 without a
  // fill byte, size 2 gives 5 and so 6, size 0 gives 3 and so 4.
  EXPECT_EQ(next_slot_offset(0, 1), 4u);
  EXPECT_EQ(next_slot_offset(0, 2), 6u);
  EXPECT_EQ(next_slot_offset(0, 0), 4u);
  EXPECT_EQ(next_slot_offset(498, 0), 502u);  // beyond the last slot
}

}  // namespace
