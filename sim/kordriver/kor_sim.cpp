#include "sim/kordriver/kor_sim.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "cardaccess/kor_protocol.h"

const char kKorSimUsage[] =
    "usage: qx-kor-sim [options]\n"
    "  --device NAME          device name; the socket is $QX_KOR_DIR/<name in lower case> (default pellixusb)\n"
    "  --dir DIR              socket folder instead of $QX_KOR_DIR (default /run/kor)\n"
    "  --card SLOT=IMAGE      a card image in the slot (slots without one hold no card)\n"
    "  --slots N              number of slots the driver reports\n"
    "  --chs SLOT=C,H,S       identify gives this geometry (word 53 = 0) instead of the LBA capacity\n"
    "  --protect SLOT         the card in the slot is write-protected\n"
    "  --no-ata SLOT          the card in the slot is no ATA card\n"
    "  --signature TEXT       driver signature (default KOR)\n"
    "  --driver-name TEXT     driver name (default Pellix97)\n"
    "  --version MAJOR.MINOR  driver version (default 2.5)\n"
    "  --api MAJOR.MINOR      interface version (default 1.10)\n"
    "  --no-large-offset      the driver refuses byte offsets of 4 GB and more\n"
    "  --short-read           reads deliver 256 bytes\n"
    "  --short-write          writes accept half the data\n"
    "  --fail REQUEST=CODE[@N]  REQUEST (info, status, identify, read, write) fails with CODE from its N-th on\n"
    "  --model TEXT, --firmware TEXT, --serial TEXT   identify texts\n"
    "  --log FILE             one line per request\n";

namespace {

const char* const kRequestNames[] = {"info", "status", "identify", "read", "write"};

bool parse_number(const std::string& text, unsigned long max, unsigned long* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  unsigned long v = std::strtoul(text.c_str(), &end, 0);
  if (errno != 0 || *end != 0 || v > max || text[0] == '-') return false;
  *value = v;
  return true;
}

bool parse_version(const std::string& text, uint16_t* major, uint16_t* minor) {
  size_t dot = text.find('.');
  unsigned long a, b;
  if (dot == std::string::npos || !parse_number(text.substr(0, dot), 0xFFFF, &a) ||
      !parse_number(text.substr(dot + 1), 0xFFFF, &b)) {
    return false;
  }
  *major = uint16_t(a);
  *minor = uint16_t(b);
  return true;
}

KorSimSlot* slot_of(KorSimConfig* config, const std::string& text) {
  unsigned long slot;
  if (!parse_number(text, 255, &slot)) return nullptr;
  if (config->slots.size() <= slot) config->slots.resize(slot + 1);
  return &config->slots[slot];
}

bool split(const std::string& text, std::string* left, std::string* right) {
  size_t eq = text.find('=');
  if (eq == std::string::npos) return false;
  *left = text.substr(0, eq);
  *right = text.substr(eq + 1);
  return true;
}

bool parse_failure(const std::string& text, KorSimFailure* failure) {
  std::string name, rest;
  if (!split(text, &name, &rest)) return false;
  int index = -1;
  for (int i = 0; i < 5; ++i) {
    if (name == kRequestNames[i]) index = i;
  }
  if (index < 0) return false;
  failure->request = KorSimRequest(index);
  std::string code = rest, from = "1";
  size_t at = rest.find('@');
  if (at != std::string::npos) {
    code = rest.substr(0, at);
    from = rest.substr(at + 1);
  }
  unsigned long c, f;
  if (!parse_number(code, 0xFFFFFFFF, &c) || c == 0 || !parse_number(from, 0xFFFFFFFF, &f) || f == 0) return false;
  failure->code = uint32_t(c);
  failure->from = uint32_t(f);
  return true;
}

void put_ata_text(uint8_t* identify, int first_word, int words, const std::string& text) {
  for (int i = 0; i < words * 2; ++i) {
    char c = i < int(text.size()) ? text[size_t(i)] : ' ';
    // ATA strings keep the first character of each pair in the high byte.
    identify[2 * first_word + (i ^ 1)] = uint8_t(c);
  }
}

void log_request(KorSim* sim, const char* what, uint32_t code, uint32_t returned) {
  if (sim->log == nullptr) return;
  std::fprintf(sim->log, "%s -> %08X %u\n", what, code, returned);
  std::fflush(sim->log);
}

const KorSimSlot* slot_config(const KorSim* sim, uint16_t slot) {
  return slot < sim->config.slots.size() ? &sim->config.slots[slot] : nullptr;
}

int slot_count(const KorSim* sim) {
  if (sim->config.slot_count >= 0) return sim->config.slot_count;
  return sim->config.slots.empty() ? 1 : int(sim->config.slots.size());
}

// 0 when the slot exists and holds a card.
uint32_t card_check(const KorSim* sim, uint16_t slot) {
  if (int(slot) >= slot_count(sim)) return KOR_ERR_PARAMETER;
  const KorSimSlot* s = slot_config(sim, slot);
  if (s == nullptr || s->image.empty()) return KOR_ERR_NOT_READY;
  return 0;
}

uint32_t answer_info(KorSim* sim, uint8_t* output, uint32_t capacity, uint32_t* returned) {
  if (capacity < kKorDriverInfoSize) return KOR_ERR_PARAMETER;
  KorDriverInfo info = {};
  std::strncpy(info.signature, sim->config.signature.c_str(), sizeof info.signature - 1);
  std::strncpy(info.driver_name, sim->config.driver_name.c_str(), sizeof info.driver_name - 1);
  info.version_major = sim->config.version_major;
  info.version_minor = sim->config.version_minor;
  info.capabilities = sim->config.large_offsets ? kKorCapabilityLargeOffset : 0;
  info.interface_major = sim->config.interface_major;
  info.interface_minor = sim->config.interface_minor;
  info.slot_count = uint16_t(slot_count(sim));
  kor_encode_driver_info(info, output);
  *returned = kKorDriverInfoSize;
  return 0;
}

uint32_t answer_status(KorSim* sim, uint16_t slot, uint8_t* output, uint32_t capacity, uint32_t* returned) {
  if (capacity < kKorCardStatusSize) return KOR_ERR_PARAMETER;
  if (int(slot) >= slot_count(sim)) return KOR_ERR_PARAMETER;
  std::memset(output, 0, kKorCardStatusSize);
  const KorSimSlot* s = slot_config(sim, slot);
  if (s != nullptr && !s->image.empty()) {
    output[0] = kKorStatusCardInserted;
    if (s->write_protected) output[0] |= kKorStatusWriteProtected;
  }
  *returned = kKorCardStatusSize;
  return 0;
}

uint32_t answer_identify(KorSim* sim, uint16_t slot, uint8_t* output, uint32_t capacity, uint32_t* returned) {
  if (capacity < kKorIdentifySize) return KOR_ERR_PARAMETER;
  if (uint32_t code = card_check(sim, slot)) return code;
  const KorSimSlot& s = sim->config.slots[slot];
  if (s.not_ata) return KOR_ERR_MEDIA_ACCESS;
  uint8_t* id = output;
  std::memset(id, 0, kKorIdentifySize);
  uint64_t sectors64 = sim->cards[slot].size / 512;
  uint32_t sectors = sectors64 > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(sectors64);
  uint16_t cylinders = s.cylinders, heads = s.heads, per_track = s.sectors_per_track;
  if (!s.chs) {
    heads = 16;
    per_track = 63;
    uint32_t c = sectors / (16 * 63);
    cylinders = uint16_t(c > 0xFFFF ? 0xFFFF : c);
  }
  put_u16(id + 2 * 0, 0x848A);  // removable CompactFlash
  put_u16(id + 2 * 1, cylinders);
  put_u16(id + 2 * 3, heads);
  put_u16(id + 2 * 6, per_track);
  put_ata_text(id, 10, 10, sim->config.serial);
  put_ata_text(id, 23, 4, sim->config.firmware);
  put_ata_text(id, 27, 20, sim->config.model);
  if (!s.chs) {
    put_u16(id + 2 * 53, 1);
    put_u16(id + 2 * 57, uint16_t(sectors));
    put_u16(id + 2 * 58, uint16_t(sectors >> 16));
  }
  *returned = kKorIdentifySize;
  return 0;
}

uint32_t answer_read(KorSim* sim, const KorTransfer& t, uint8_t* output, uint32_t capacity, uint32_t* returned) {
  if (t.access_mode != kKorAccessMode) return KOR_ERR_BAD_REQUEST;
  if (uint32_t code = card_check(sim, t.slot)) return code;
  if ((t.offset >> 32) != 0 && !sim->config.large_offsets) return KOR_ERR_PARAMETER;
  const KorSimCard& card = sim->cards[t.slot];
  if (t.offset > card.size || capacity > card.size - t.offset) return KOR_ERR_BAD_SECTOR;
  ssize_t n = pread(card.fd, output, capacity, off_t(t.offset));
  if (n != ssize_t(capacity)) return KOR_ERR_READ_FAULT;
  *returned = sim->config.short_reads && capacity > 256 ? 256 : capacity;
  return 0;
}

// `t` is the decoded header of `input`, which holds at least the header.
uint32_t answer_write(KorSim* sim, const KorTransfer& t, const uint8_t* input, uint32_t input_length,
                      uint32_t* returned) {
  if (t.access_mode != kKorAccessMode) return KOR_ERR_BAD_REQUEST;
  if (t.write_guard != kKorWriteGuard) return KOR_ERR_PROTECTED;
  if (t.byte_count != input_length - kKorWriteHeaderSize) return KOR_ERR_PARAMETER;
  if (uint32_t code = card_check(sim, t.slot)) return code;
  if (sim->config.slots[t.slot].write_protected) return KOR_ERR_PROTECTED;
  if ((t.offset >> 32) != 0 && !sim->config.large_offsets) return KOR_ERR_PARAMETER;
  const KorSimCard& card = sim->cards[t.slot];
  if (t.offset > card.size || t.byte_count > card.size - t.offset) return KOR_ERR_BAD_SECTOR;
  uint32_t count = sim->config.short_writes ? t.byte_count / 2 : t.byte_count;
  ssize_t n = pwrite(card.fd, input + kKorWriteHeaderSize, count, off_t(t.offset));
  if (n != ssize_t(count)) return KOR_ERR_WRITE_FAULT;
  *returned = count;
  return 0;
}

}  // namespace

bool kor_sim_parse(int argc, char** argv, KorSimConfig* config, std::string* error) {
  for (int i = 1; i < argc; ++i) {
    std::string option = argv[i];
    auto value = [&](std::string* out) {
      if (i + 1 >= argc) return false;
      *out = argv[++i];
      return true;
    };
    std::string v, left, right;
    bool ok = true;
    if (option == "--no-large-offset") {
      config->large_offsets = false;
    } else if (option == "--short-read") {
      config->short_reads = true;
    } else if (option == "--short-write") {
      config->short_writes = true;
    } else if (!value(&v)) {
      ok = false;
    } else if (option == "--device") {
      config->device = v;
    } else if (option == "--dir") {
      config->dir = v;
    } else if (option == "--signature") {
      config->signature = v;
    } else if (option == "--driver-name") {
      config->driver_name = v;
    } else if (option == "--version") {
      ok = parse_version(v, &config->version_major, &config->version_minor);
    } else if (option == "--api") {
      ok = parse_version(v, &config->interface_major, &config->interface_minor);
    } else if (option == "--slots") {
      unsigned long n;
      ok = parse_number(v, 0xFFFF, &n);
      if (ok) config->slot_count = int(n);
    } else if (option == "--card") {
      KorSimSlot* slot = split(v, &left, &right) ? slot_of(config, left) : nullptr;
      ok = slot != nullptr && !right.empty();
      if (ok) slot->image = right;
    } else if (option == "--chs") {
      KorSimSlot* slot = split(v, &left, &right) ? slot_of(config, left) : nullptr;
      unsigned long c, h, s;
      size_t comma1 = right.find(','), comma2 = right.rfind(',');
      ok = slot != nullptr && comma1 != std::string::npos && comma2 != comma1 &&
           parse_number(right.substr(0, comma1), 0xFFFF, &c) &&
           parse_number(right.substr(comma1 + 1, comma2 - comma1 - 1), 0xFFFF, &h) &&
           parse_number(right.substr(comma2 + 1), 0xFFFF, &s);
      if (ok) {
        slot->chs = true;
        slot->cylinders = uint16_t(c);
        slot->heads = uint16_t(h);
        slot->sectors_per_track = uint16_t(s);
      }
    } else if (option == "--protect" || option == "--no-ata") {
      KorSimSlot* slot = slot_of(config, v);
      ok = slot != nullptr;
      if (ok && option == "--protect") slot->write_protected = true;
      if (ok && option == "--no-ata") slot->not_ata = true;
    } else if (option == "--fail") {
      KorSimFailure failure;
      ok = parse_failure(v, &failure);
      if (ok) config->failures.push_back(failure);
    } else if (option == "--model") {
      config->model = v;
    } else if (option == "--firmware") {
      config->firmware = v;
    } else if (option == "--serial") {
      config->serial = v;
    } else if (option == "--log") {
      config->log = v;
    } else {
      *error = "unknown option " + option;
      return false;
    }
    if (!ok) {
      *error = "bad or missing value for " + option;
      return false;
    }
  }
  if (config->device.empty() || config->device.find('/') != std::string::npos || config->device == "." ||
      config->device == "..") {
    *error = "bad device name";
    return false;
  }
  return true;
}

bool kor_sim_open(KorSim* sim, std::string* error) {
  sim->cards.assign(sim->config.slots.size(), KorSimCard{});
  for (size_t i = 0; i < sim->config.slots.size(); ++i) {
    const std::string& image = sim->config.slots[i].image;
    if (image.empty()) continue;
    int fd = open(image.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) fd = open(image.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
      *error = "cannot open card image " + image;
      if (fd >= 0) close(fd);
      return false;
    }
    sim->cards[i].fd = fd;
    sim->cards[i].size = uint64_t(st.st_size);
  }
  if (!sim->config.log.empty()) {
    sim->log = std::fopen(sim->config.log.c_str(), "a");
    if (sim->log == nullptr) {
      *error = "cannot open log " + sim->config.log;
      return false;
    }
  }
  return true;
}

void kor_sim_close(KorSim* sim) {
  for (KorSimCard& card : sim->cards) {
    if (card.fd >= 0) close(card.fd);
    card.fd = -1;
  }
  if (sim->log) std::fclose(sim->log);
  sim->log = nullptr;
}

uint32_t kor_sim_answer(KorSim* sim, uint32_t code, const uint8_t* input, uint32_t input_length, uint8_t* output,
                        uint32_t output_capacity, uint32_t* returned) {
  *returned = 0;
  int kind = -1;
  switch (code) {
    case kKorRequestDriverInfo: kind = int(KorSimRequest::info); break;
    case kKorRequestCardStatus: kind = int(KorSimRequest::status); break;
    case kKorRequestIdentify: kind = int(KorSimRequest::identify); break;
    case kKorRequestRead: kind = int(KorSimRequest::read); break;
    case kKorRequestWrite: kind = int(KorSimRequest::write); break;
  }
  char what[160];
  if (kind < 0) {
    std::snprintf(what, sizeof what, "request %08X", code);
    log_request(sim, what, KOR_ERR_BAD_REQUEST, 0);
    return KOR_ERR_BAD_REQUEST;
  }
  uint32_t seen = ++sim->counts[kind];

  uint16_t slot = 0;
  KorTransfer transfer = {};
  bool has_slot = kind == int(KorSimRequest::status) || kind == int(KorSimRequest::identify);
  bool input_ok = true;
  if (has_slot) {
    input_ok = input_length >= kKorSlotRequestSize;
    if (input_ok) slot = kor_decode_slot_request(input);
    std::snprintf(what, sizeof what, "%s slot=%u", kRequestNames[kind], unsigned(slot));
  } else if (kind == int(KorSimRequest::read)) {
    input_ok = input_length >= kKorReadRequestSize;
    if (input_ok) kor_decode_read_request(input, &transfer);
    std::snprintf(what, sizeof what, "read slot=%u offset=%llu length=%u", unsigned(transfer.slot),
                  (unsigned long long)transfer.offset, output_capacity);
  } else if (kind == int(KorSimRequest::write)) {
    input_ok = input_length >= kKorWriteHeaderSize;
    if (input_ok) kor_decode_write_header(input, &transfer);
    std::snprintf(what, sizeof what, "write slot=%u offset=%llu length=%u", unsigned(transfer.slot),
                  (unsigned long long)transfer.offset, transfer.byte_count);
  } else {
    std::snprintf(what, sizeof what, "info");
  }

  uint32_t result = 0;
  for (const KorSimFailure& failure : sim->config.failures) {
    if (int(failure.request) == kind && seen >= failure.from) result = failure.code;
  }
  if (result == 0 && !input_ok) result = KOR_ERR_PARAMETER;
  if (result == 0) {
    switch (KorSimRequest(kind)) {
      case KorSimRequest::info: result = answer_info(sim, output, output_capacity, returned); break;
      case KorSimRequest::status: result = answer_status(sim, slot, output, output_capacity, returned); break;
      case KorSimRequest::identify: result = answer_identify(sim, slot, output, output_capacity, returned); break;
      case KorSimRequest::read: result = answer_read(sim, transfer, output, output_capacity, returned); break;
      case KorSimRequest::write: result = answer_write(sim, transfer, input, input_length, returned); break;
    }
  }
  if (result != 0) *returned = 0;
  log_request(sim, what, result, *returned);
  return result;
}
