// The logger link's frames: the worked frames of the wire, the limits of a
// frame, and the firmware tool's test of sector 0.
#include "cardaccess/logger_frame.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

TEST(LoggerFrame, WorkedFramesOfTheWire) {
  uint8_t frame[kRequestFrameMax];
  ASSERT_EQ(put_frame(frame, sizeof frame, 1, kCmdVersion, nullptr, 0), 5u);
  EXPECT_EQ(Bytes(frame, frame + 5), (Bytes{0x04, 0x00, 0x01, 0x02, 0x07}));
  EXPECT_TRUE(frame_complete(frame, 5));
  EXPECT_FALSE(frame_complete(frame, 4));
  EXPECT_EQ(frame_xor(frame, 5), 0);

  uint8_t read5[kSectorParams];
  put_sector_params(read5, 0, 5);
  ASSERT_EQ(put_frame(frame, sizeof frame, 3, kCmdReadSector, read5, sizeof read5), 11u);
  EXPECT_EQ(Bytes(frame, frame + 11), (Bytes{0x0A, 0x00, 0x03, 0x0C, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00}));

  const uint8_t slot = 0;
  ASSERT_EQ(put_frame(frame, sizeof frame, 2, kCmdCapacity, &slot, 1), 6u);
  EXPECT_EQ(Bytes(frame, frame + 6), (Bytes{0x05, 0x00, 0x02, 0x0B, 0x00, 0x0C}));
}

TEST(LoggerFrame, WhatDoesNotFitIsNotWritten) {
  // 518 parameter bytes are the most one request frame holds (L = 522),
  // the sector write's 6 + 512.
  EXPECT_EQ(kRequestParamsMax, kSectorParams + kSectorSize);
  Bytes big(kRequestParamsMax + 1, 0xAB);
  uint8_t frame[kRequestFrameMax];
  EXPECT_EQ(put_frame(frame, sizeof frame, 1, kCmdFileData, big.data(), kRequestParamsMax), kRequestFrameMax);
  EXPECT_EQ(frame_length(frame), 522u);
  frame[0] = 0x5A;
  EXPECT_EQ(put_frame(frame, sizeof frame, 1, kCmdFileData, big.data(), kRequestParamsMax + 1), 0u);
  EXPECT_EQ(frame[0], 0x5A);

  // Sealing needs room for the check byte behind the length, and a header.
  put_u16(frame, 522);
  EXPECT_EQ(seal_frame(frame, 523), 523u);
  EXPECT_EQ(seal_frame(frame, 522), 0u);
  put_u16(frame, 3);
  EXPECT_EQ(seal_frame(frame, sizeof frame), 0u);
}

TEST(LoggerFrame, MasterBootSectorNeedsBothMarks) {
  uint8_t sector[kSectorSize] = {};
  EXPECT_FALSE(has_master_boot_sector(sector));
  sector[0] = 0xFA;
  EXPECT_FALSE(has_master_boot_sector(sector));
  sector[510] = 0x55;
  sector[511] = 0xAA;
  EXPECT_TRUE(has_master_boot_sector(sector));
  sector[0] = 0xEB;
  EXPECT_FALSE(has_master_boot_sector(sector));

  uint8_t formatted[kSectorSize] = {};
  put_master_boot_marks(formatted);
  EXPECT_TRUE(has_master_boot_sector(formatted));
}

}  // namespace
