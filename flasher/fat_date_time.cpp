/*
 * Packs a broken-down time into the two FAT words and stores them, date first.
 */
#include "flasher/fat_date_time.h"

#include "cardformat/little_endian.h"

uint16_t fat_date(const std::tm& t) {
  // FAT dates begin in 1980; an earlier clock shows as 1980.
  const int years = t.tm_year >= 80 ? t.tm_year - 80 : 0;
  // tm_mon counts from 0 but FAT months from 1; the 7-bit year wraps after 2107.
  return static_cast<uint16_t>(((years & 0x7F) << 9) | (((t.tm_mon + 1) & 0x0F) << 5) | (t.tm_mday & 0x1F));
}

uint16_t fat_time(const std::tm& t) {
  // Five bits cannot hold 59, so odd seconds are lost: 9 becomes 4.
  return static_cast<uint16_t>(((t.tm_hour & 0x1F) << 11) | ((t.tm_min & 0x3F) << 5) | ((t.tm_sec / 2) & 0x1F));
}

void put_fat_date_time(const std::tm& t, uint8_t out[4]) {
  put_u16(out, fat_date(t));
  put_u16(out + 2, fat_time(t));
}

void put_current_fat_date_time(uint8_t out[4]) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  put_fat_date_time(local, out);
}
