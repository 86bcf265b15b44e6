// The date-time word of the file commands: 4 bytes, the FAT date then the
// FAT time, each a little-endian 16-bit number.
//
//   date: years since 1980 in bits 9-15, month 1-12 in bits 5-8, day 0-4
//   time: hours in bits 11-15, minutes in bits 5-10, seconds / 2 in 0-4
#pragma once

#include <cstdint>
#include <ctime>

uint16_t fat_date(const std::tm& t);
uint16_t fat_time(const std::tm& t);

// The four bytes of the word for `t`.
void put_fat_date_time(const std::tm& t, uint8_t out[4]);
// The same for the local time of now.
void put_current_fat_date_time(uint8_t out[4]);
