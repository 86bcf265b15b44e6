/*
 * Plays the KOR driver on top of card image files. kor_sim_open() opens the images and the log
 * named in the configuration, kor_sim_answer() then serves requests one by one, and
 * kor_sim_close() releases everything. Each request is identified, counted, decoded, checked
 * against the configured failures, passed to one of the answer functions and logged. sim->cards
 * runs parallel to config.slots, so the slots must not be added to or removed while the emulator
 * is open.
 */
#include "sim/kordriver/kor_sim.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "cardaccess/kor_protocol.h"

namespace {

// Text longer than words * 2 characters is cut, and shorter text is padded with spaces. With
// "1.00" at word 23, '1' goes to byte 47, '.' to 46 and the two zeros to 49 and 48.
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
  // Flushed per line, so that another process can read the entry while the emulator is still
  // running.
  std::fflush(sim->log);
}

// Null for a slot without an entry, which can still exist, because slot_count may be set higher
// than the number of entries.
const KorSimSlot* slot_config(const KorSim* sim, uint16_t slot) {
  return slot < sim->config.slots.size() ? &sim->config.slots[slot] : nullptr;
}

int slot_count(const KorSim* sim) {
  if (sim->config.slot_count >= 0) return sim->config.slot_count;
  return sim->config.slots.empty() ? 1 : int(sim->config.slots.size());
}

// 0 when the slot exists and holds a card.
uint32_t card_check(const KorSim* sim, uint16_t slot) {
  // With slot_count 2 and one configured slot, slot 1 is not ready and slot 2 is a bad parameter.
  // A result of 0 also means that the slot has an entry, so callers may index config.slots and
  // cards with it.
  if (int(slot) >= slot_count(sim)) return KOR_ERR_PARAMETER;
  const KorSimSlot* s = slot_config(sim, slot);
  if (s == nullptr || s->image.empty()) return KOR_ERR_NOT_READY;
  return 0;
}

uint32_t answer_info(KorSim* sim, uint8_t* output, uint32_t capacity, uint32_t* returned) {
  if (capacity < kKorDriverInfoSize) return KOR_ERR_PARAMETER;
  KorDriverInfo info = {};
  // Copies at most size - 1 characters into a zeroed struct, so long names are cut and the text
  // always ends in a zero byte.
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
  // An empty slot is a successful answer with all status bytes zero, not an error as in
  // card_check().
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
  // Tested after card_check(), so an empty slot still answers that it is not ready.
  if (s.not_ata) return KOR_ERR_MEDIA_ACCESS;
  uint8_t* id = output;
  std::memset(id, 0, kKorIdentifySize);
  uint64_t sectors64 = sim->cards[slot].size / 512;
  uint32_t sectors = sectors64 > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(sectors64);
  uint16_t cylinders = s.cylinders, heads = s.heads, per_track = s.sectors_per_track;
  // Without a configured geometry, one is derived from the size with 16 * 63 = 1008 sectors per
  // cylinder. An image of 1,000,000 sectors gives 992 cylinders, the remainder being dropped; the
  // count is capped at 65535 to fit its word.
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
  // Word 53 bit 0 declares words 54 to 58 valid, and words 57 and 58 hold the capacity in sectors,
  // low word first. With a configured geometry they stay zero, leaving cylinders, heads and
  // sectors per track as the only size given.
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
  // Written as a subtraction so that a huge offset cannot overflow a sum; the first test keeps the
  // subtraction from wrapping. For a 1024-byte image, offset 512 with 512 bytes passes and with
  // 513 fails.
  if (t.offset > card.size || capacity > card.size - t.offset) return KOR_ERR_BAD_SECTOR;
  // The output capacity is the length to read. The full range is read even with short_reads, which
  // only lowers the reported length to 256 afterwards.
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
  // Cannot wrap: kor_sim_answer() has already turned away input shorter than the header.
  if (t.byte_count != input_length - kKorWriteHeaderSize) return KOR_ERR_PARAMETER;
  if (uint32_t code = card_check(sim, t.slot)) return code;
  if (sim->config.slots[t.slot].write_protected) return KOR_ERR_PROTECTED;
  if ((t.offset >> 32) != 0 && !sim->config.large_offsets) return KOR_ERR_PARAMETER;
  const KorSimCard& card = sim->cards[t.slot];
  if (t.offset > card.size || t.byte_count > card.size - t.offset) return KOR_ERR_BAD_SECTOR;
  // A short write is still a success: of 1024 bytes, 512 reach the image and 512 are reported.
  uint32_t count = sim->config.short_writes ? t.byte_count / 2 : t.byte_count;
  ssize_t n = pwrite(card.fd, input + kKorWriteHeaderSize, count, off_t(t.offset));
  if (n != ssize_t(count)) return KOR_ERR_WRITE_FAULT;
  *returned = count;
  return 0;
}

}  // namespace

// The names must stay in the order of KorSimRequest, whose value is the index.
const char* kor_sim_request_name(KorSimRequest request) {
  static const char* const kNames[] = {"info", "status", "identify", "read", "write"};
  return kNames[int(request)];
}

// Slots without an image keep fd -1, so indexes match config.slots. After a failure, images opened
// so far remain in sim->cards for kor_sim_close() to release. An open emulator must be closed
// before it is opened again, since assign() overwrites the descriptors.
bool kor_sim_open(KorSim* sim, std::string* error) {
  sim->cards.assign(sim->config.slots.size(), KorSimCard{});
  for (size_t i = 0; i < sim->config.slots.size(); ++i) {
    const std::string& image = sim->config.slots[i].image;
    if (image.empty()) continue;
    int fd = open(image.c_str(), O_RDWR | O_CLOEXEC);
    // An image that may only be read still serves reads; a write to it then ends in
    // KOR_ERR_WRITE_FAULT unless the slot is marked write-protected, which is answered earlier.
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

// Resets each descriptor and the log pointer, so a second call does nothing.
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
  // Counted before any check, so malformed requests and those made to fail count as well. Unknown
  // codes have returned above and are in no count.
  uint32_t seen = ++sim->counts[kind];

  uint16_t slot = 0;
  KorTransfer transfer = {};
  bool has_slot = kind == int(KorSimRequest::status) || kind == int(KorSimRequest::identify);
  // Input that is too short is only noted here. The slot and transfer then stay zero in the log
  // line, and the error is set after the configured failures have had their turn.
  bool input_ok = true;
  if (has_slot) {
    input_ok = input_length >= kKorSlotRequestSize;
    if (input_ok) slot = kor_decode_slot_request(input);
    std::snprintf(what, sizeof what, "%s slot=%u", kor_sim_request_name(KorSimRequest(kind)), unsigned(slot));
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
  // The loop runs to the end, so the last matching entry wins. With entries from = 2 and from = 4
  // in that order, request 1 is served, 2 and 3 get the first code, and 4 onwards the second.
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
  // Keeps the rule that a failed request reports no data, whichever step failed.
  if (result != 0) *returned = 0;
  log_request(sim, what, result, *returned);
  return result;
}
