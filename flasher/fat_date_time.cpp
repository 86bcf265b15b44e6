#include "flasher/fat_date_time.h"

uint16_t fat_date(const std::tm& t) {
  // FAT dates begin in 1980; an earlier clock shows as 1980.
  const int years = t.tm_year >= 80 ? t.tm_year - 80 : 0;
  return static_cast<uint16_t>(((years & 0x7F) << 9) | (((t.tm_mon + 1) & 0x0F) << 5) | (t.tm_mday & 0x1F));
}

uint16_t fat_time(const std::tm& t) {
  return static_cast<uint16_t>(((t.tm_hour & 0x1F) << 11) | ((t.tm_min & 0x3F) << 5) | ((t.tm_sec / 2) & 0x1F));
}

void put_fat_date_time(const std::tm& t, uint8_t out[4]) {
  const uint16_t date = fat_date(t);
  const uint16_t time = fat_time(t);
  out[0] = static_cast<uint8_t>(date & 0xFF);
  out[1] = static_cast<uint8_t>(date >> 8);
  out[2] = static_cast<uint8_t>(time & 0xFF);
  out[3] = static_cast<uint8_t>(time >> 8);
}

void put_current_fat_date_time(uint8_t out[4]) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  put_fat_date_time(local, out);
}
