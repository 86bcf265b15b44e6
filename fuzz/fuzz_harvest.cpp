// Fuzz target: the whole card reading of harvest (header check, option and
// comment outputs, focus search, record scan and the three record file
// writers) over a card image held in memory.
//
// Input: four control bytes, then the image (cut to whole sectors, at most
// kMaxSectors of them).
//   byte 0  bits 0-1 format (raw, binary, ascii), bits 2-3 filter (all,
//           init_and_data, init_only), bit 4 errorignore, bit 5 repair,
//           bit 6 small layout, bit 7 straight sequence numbers
//   byte 1  with bit 6: N = 1 + byte 1 % (sectors + 8)
//   byte 2  with bit 6: F = byte 2 % (sectors + 2)
//   byte 3  cardsize (0: the whole image)
// Repair makes damage the exception instead of the rule: sector 0 gets its
// 0xFF bytes and sector 1 its signature, a master number field of 0 in a
// sector becomes the card's, and every sector is sealed unless the high
// byte of its checksum field is 0xEE. Straight sequence numbers give each
// data sector k whose sequence field is 0 the number k - F + 1, so that the
// search has a run to find.
//
// The image lies in a memfd, opened by the image back end through its
// /proc/self/fd path; outputs go to a private folder, prompt=0.
//
// After a successful reading the record file must be well formed: binary
// records numbered from 0 with right CRCs, starting with the start-of-file,
// option and comment records and ending with the end-of-file record, the
// comment record equal to the comment file; ascii lines numbered from 0,
// printable, one per record.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cardformat/card_layout.h"
#include "fuzz/fuzz_support.h"
#include "harvest/harvest_main.h"
#include "runtime/user_port.h"

namespace {

constexpr size_t kMaxSectors = 64;
std::string g_work;
int g_memfd = -1;

std::string slurp(const char* path) {
  std::string bytes;
  FILE* file = fopen(path, "rb");
  if (!file) return bytes;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, n);
  fclose(file);
  return bytes;
}

// Bit by bit, independent of the reader's table-driven CRC.
uint16_t crc_bitwise(const uint8_t* bytes, size_t count) {
  uint16_t crc = 0x4B4F;
  for (size_t i = 0; i < count; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
  }
  return crc;
}

void check_binary_file(const std::string& file, const std::string& comment, bool init_only) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(file.data());
  size_t at = 0;
  uint32_t expected_counter = 0;
  std::vector<uint16_t> types;
  while (at < file.size()) {
    if (file.size() - at < 10) fuzz_support::finding("binary record cut short");
    const uint32_t counter = get_u32(p + at);
    const uint16_t crc = get_u16(p + at + 4);
    const uint16_t length = get_u16(p + at + 6);
    const uint16_t type = get_u16(p + at + 8);
    if (file.size() - at - 10 < length) fuzz_support::finding("binary record data cut short");
    if (counter != expected_counter++) fuzz_support::finding("binary record counter out of order");
    if (crc != crc_bitwise(p + at + 6, size_t(length) + 4)) fuzz_support::finding("binary record crc wrong");
    if (types.size() == 2 && std::string(file, at + 10, length) != comment) {
      fuzz_support::finding("comment record differs from the comment file");
    }
    types.push_back(type);
    at += 10 + size_t(length);
  }
  if (types.size() < 4 || types[0] != 0 || types[1] != 1 || types[2] != 2 || types.back() != 0xFF) {
    fuzz_support::finding("binary file without its framing records");
  }
  if (get_u16(p + 6) != 0 || get_u16(p + file.size() - 4) != 0) fuzz_support::finding("framing record with data");
  if (init_only && types.size() != 4) fuzz_support::finding("init_only wrote card records");
}

void check_ascii_file(const std::string& file, bool init_only) {
  if (init_only && !file.empty()) fuzz_support::finding("init_only wrote card records");
  size_t at = 0;
  unsigned long expected = 0;
  while (at < file.size()) {
    size_t end = file.find('\n', at);
    if (end == std::string::npos) fuzz_support::finding("ascii line without its line feed");
    std::string line = file.substr(at, end - at);
    char head[16];
    snprintf(head, sizeof head, "#%08lu ", expected++);
    if (line.compare(0, strlen(head), head) != 0) fuzz_support::finding("ascii line numbered wrongly");
    std::string rest = line.substr(strlen(head));
    if (rest.compare(0, 5, "DATA ") != 0 && rest.compare(0, 5, "CTRL ") != 0 && rest != "????") {
      fuzz_support::finding("ascii line of an unknown kind");
    }
    if (rest.compare(0, 5, "DATA ") == 0) {
      for (unsigned char c : rest) {
        if (c < 0x20 || c == 0x7F) fuzz_support::finding("control character in an ascii DATA line");
      }
    }
    at = end + 1;
  }
}

void make_image(const uint8_t* data, size_t size, uint8_t flags, uint8_t n_byte, uint8_t f_byte,
                std::vector<uint8_t>* image) {
  size_t sectors = size / kSectorSize;
  if (sectors > kMaxSectors) sectors = kMaxSectors;
  image->assign(data, data + sectors * kSectorSize);
  if (sectors < 2) return;
  uint8_t* master = image->data() + kSectorSize;
  if (flags & 0x40) {
    put_u32(master + kMasterSectorCountOffset, uint32_t(1 + n_byte % (sectors + 8)));
    put_u32(master + kMasterFirstDataOffset, uint32_t(f_byte % (sectors + 2)));
  }
  const uint32_t master_number = get_u32(master + kHeaderMasterOffset);
  const uint32_t first = get_u32(master + kMasterFirstDataOffset);
  if (flags & 0x80) {
    for (size_t k = first; k < sectors; ++k) {
      uint8_t* s = image->data() + k * kSectorSize;
      if (get_u32(s + kHeaderSequenceOffset) == 0) put_u32(s + kHeaderSequenceOffset, uint32_t(k - first + 1));
    }
  }
  if (flags & 0x20) {
    memset(image->data(), 0xFF, 4);
    memcpy(master + kMasterSignatureOffset, kMasterSignature, sizeof kMasterSignature);
    for (size_t k = 1; k < sectors; ++k) {
      uint8_t* s = image->data() + k * kSectorSize;
      if (get_u32(s + kHeaderMasterOffset) == 0) put_u32(s + kHeaderMasterOffset, master_number);
      if (s[kHeaderChecksumOffset + 1] != 0xEE) seal_sector(s);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_work = fuzz_support::make_work_folder("fuzz_harvest");
  set_user_port(nullptr);  // nothing shown, no key: a prompt that slipped through ends
  g_memfd = memfd_create("card", MFD_CLOEXEC);
  if (g_memfd < 0) {
    perror("memfd_create");
    abort();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  fuzz_support::WorkFolder in_work(g_work);
  const uint8_t flags = data[0];
  std::vector<uint8_t> image;
  make_image(data + 4, size - 4, flags, data[1], data[2], &image);
  if (ftruncate(g_memfd, 0) != 0 ||
      (!image.empty() && pwrite(g_memfd, image.data(), image.size(), 0) != ssize_t(image.size()))) {
    fuzz_support::finding("cannot fill the memfd");
  }

  static const char* const kFormats[] = {"raw", "binary", "ascii"};
  static const char* const kFilters[] = {"all", "init_and_data", "init_only"};
  const char* format = kFormats[(flags & 3) % 3];
  const char* filter = kFilters[((flags >> 2) & 3) % 3];
  std::string args[] = {
      "driver=/proc/self/fd/" + std::to_string(g_memfd),
      "prompt=0",
      std::string("format=") + format,
      std::string("filter=") + filter,
      std::string("errorignore=") + ((flags & 0x10) ? "1" : "0"),
      "cardsize=" + std::to_string(data[3]),
      "recordoutput=rec",
      "optionoutput=opt",
      "commentoutput=com",
      "logfile=log",
  };
  std::vector<char*> argv;
  char program[] = "harvest";
  argv.push_back(program);
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  const int free_before = fuzz_support::lowest_free_descriptor();
  const int result = harvest_main(int(argv.size() - 1), argv.data());
  if (fuzz_support::lowest_free_descriptor() != free_before) fuzz_support::finding("descriptor left open");
  if (result != 0 && result != 1) fuzz_support::finding("exit status other than 0 and 1");
  // QX_FUZZ_SHOW=1 shows each run's result and log, to see where inputs go.
  if (getenv("QX_FUZZ_SHOW")) fprintf(stderr, "harvest_main: %d\n%s", result, slurp("log").c_str());

  if (result == 0) {
    const std::string record_file = slurp("rec");
    const bool init_only = filter == kFilters[2];
    if (format == kFormats[1]) check_binary_file(record_file, slurp("com"), init_only);
    if (format == kFormats[2]) check_ascii_file(record_file, init_only);
  }
  unlink("rec");
  unlink("opt");
  unlink("com");
  unlink("log");
  return 0;
}
