// The card in the emulated logger: a card image file of 512-byte sectors,
// with the identity and flags the logger reports for it.
#pragma once

#include <cstdint>
#include <string>

struct SimCard {
  int fd = -1;
  uint32_t sectors = 0;
  bool not_supported = false;
  bool write_protected = false;
  bool chs_geometry = false;  // identify data without LBA capacity words
  std::string model = "QUORVEX SIM FLASH CARD";
  std::string firmware = "SIM1.0";
  std::string serial = "QXSIM0001";
};

// Opens the image for reading and writing; its whole sectors are the card.
// An image that backs a loop device is opened for reading alone and the
// card is write-protected (said on standard error).
bool sim_card_open(SimCard& card, const std::string& path);
void sim_card_close(SimCard& card);
bool sim_card_read(const SimCard& card, uint32_t sector, uint8_t* buffer);
bool sim_card_write(const SimCard& card, uint32_t sector, const uint8_t* buffer);

// ATA identify data: model (words 27-46), firmware (23-26) and serial
// (10-19) in ATA byte order; the capacity either in words 57-58 with word
// 53 bit 0 set, or as cylinders, heads and sectors in words 1, 3 and 6.
void sim_card_identify(const SimCard& card, uint8_t identify[512]);
