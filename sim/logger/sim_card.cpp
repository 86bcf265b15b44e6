// The emulated card (see sim_card.h).
#include "sim/logger/sim_card.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>

#include "cardaccess/loop_backing.h"

bool sim_card_open(SimCard& card, const std::string& path) {
  struct stat st;
  char refusal[PATH_MAX + 128];
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
      loop_backing_refusal(st.st_dev, st.st_ino, path.c_str(), refusal, sizeof refusal)) {
    // A disk of the system's: the logger may read it, never write it.
    std::fprintf(stderr, "qx-logger-sim: %s: the card is write-protected\n", refusal);
    card.write_protected = true;
  }
  card.fd = ::open(path.c_str(), (card.write_protected ? O_RDONLY : O_RDWR) | O_CLOEXEC);
  if (card.fd < 0) return false;
  if (fstat(card.fd, &st) != 0) return false;
  uint64_t sectors = uint64_t(st.st_size) / 512;
  card.sectors = sectors > UINT32_MAX ? UINT32_MAX : uint32_t(sectors);
  return true;
}

void sim_card_close(SimCard& card) {
  if (card.fd >= 0) ::close(card.fd);
  // Marks the card as closed, so a second call does nothing.
  card.fd = -1;
}

bool sim_card_read(const SimCard& card, uint32_t sector, uint8_t* buffer) {
  if (sector >= card.sectors) return false;
  // The cast comes before the multiplication because 32 bits would overflow from sector 8,388,608
  // on (4 GiB). A short read counts as a failure.
  return pread(card.fd, buffer, 512, off_t(sector) * 512) == 512;
}

bool sim_card_write(const SimCard& card, uint32_t sector, const uint8_t* buffer) {
  // Besides refusing bad numbers, this keeps a write from growing the image file. The
  // write_protected flag is left to the caller.
  if (sector >= card.sectors) return false;
  return pwrite(card.fd, buffer, 512, off_t(sector) * 512) == 512;
}

namespace {

// Words are stored low byte first: 0x848A becomes 8A, then 84.
void put_word(uint8_t* identify, int word, uint16_t value) {
  identify[word * 2] = uint8_t(value);
  identify[word * 2 + 1] = uint8_t(value >> 8);
}

// ATA strings: blank-padded, the first character of each pair in the high byte.
void put_string(uint8_t* identify, int first_word, int words, const std::string& text) {
  for (int i = 0; i < words * 2; ++i) {
    char c = size_t(i) < text.size() ? text[size_t(i)] : ' ';
    // i ^ 1 swaps the two bytes of each word: for text at word 27, the first character goes to
    // byte 55 and the second to byte 54. Longer text is cut at the field's end.
    identify[first_word * 2 + (i ^ 1)] = uint8_t(c);
  }
}

}  // namespace

void sim_card_identify(const SimCard& card, uint8_t identify[512]) {
  std::memset(identify, 0, 512);
  put_word(identify, 0, 0x848A);  // CompactFlash signature
  put_string(identify, 10, 10, card.serial);
  put_string(identify, 23, 4, card.firmware);
  put_string(identify, 27, 20, card.model);
  if (card.chs_geometry) {
    // The largest geometry of at most 16 heads and 63 sectors per track
    // that the card fills completely.
    uint32_t heads = 1, per_track = 1;
    // A product of 1 means nothing has been found yet, and it ends this loop after the first
    // match. With 2016 sectors, 63 x 16 = 1008 divides evenly and gives 2 cylinders.
    for (uint32_t s = 63; s >= 1 && heads * per_track == 1; --s) {
      for (uint32_t h = 16; h >= 1; --h) {
        if (card.sectors % (s * h) == 0 && card.sectors / (s * h) <= 0xFFFF) {
          heads = h;
          per_track = s;
          break;
        }
      }
    }
    put_word(identify, 1, uint16_t(card.sectors / (heads * per_track)));
    put_word(identify, 3, uint16_t(heads));
    put_word(identify, 6, uint16_t(per_track));
  } else {
    put_word(identify, 53, 0x0001);
    // Low word first: 100,000 sectors (0x186A0) give 0x86A0 here and 0x0001 in word 58.
    put_word(identify, 57, uint16_t(card.sectors));
    put_word(identify, 58, uint16_t(card.sectors >> 16));
  }
}
