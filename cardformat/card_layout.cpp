// Sector header, master sector, checksum and the parameter encoders.
#include "cardformat/card_layout.h"

#include <bit>
#include <cstring>

// Stores the checksum as given; seal_sector() works out the right one afterwards.
void write_sector_header(uint8_t* sector, const SectorHeader& header) {
  put_u32(sector + kHeaderMasterOffset, header.master_number);
  put_u32(sector + kHeaderSequenceOffset, header.sequence);
  put_u16(sector + kHeaderChecksumOffset, header.checksum);
}

// Goes field by field through the offsets, so the result does not depend on how the compiler lays
// out the struct.
RecordingParameters read_recording_parameters(const uint8_t* sector) {
  RecordingParameters params;
  params.flags = get_u16(sector + kParamsFlagsOffset);
  params.baudrate = get_u32(sector + kParamsBaudOffset);
  params.parameter = get_u16(sector + kParamsParameterOffset);
  params.protocol = get_u16(sector + kParamsProtocolOffset);
  params.timeout = get_u16(sector + kParamsTimeoutOffset);
  return params;
}

void write_recording_parameters(uint8_t* sector, const RecordingParameters& params) {
  put_u16(sector + kParamsFlagsOffset, params.flags);
  put_u32(sector + kParamsBaudOffset, params.baudrate);
  put_u16(sector + kParamsParameterOffset, params.parameter);
  put_u16(sector + kParamsProtocolOffset, params.protocol);
  put_u16(sector + kParamsTimeoutOffset, params.timeout);
}

// Decodes without checking anything; parse_master_sector() adds the checks.
MasterSector read_master_sector(const uint8_t* sector) {
  MasterSector master;
  master.header = read_sector_header(sector);
  master.layout_version = get_u16(sector + kMasterVersionOffset);
  master.first_data = get_u32(sector + kMasterFirstDataOffset);
  master.sector_count = get_u32(sector + kMasterSectorCountOffset);
  master.params = read_recording_parameters(sector);
  return master;
}

// Clears the whole sector first, so bytes that belong to no field are zero. The checksum is the
// one in master.header, so the sector still has to be sealed if that is not yet right.
void write_master_sector(uint8_t* sector, const MasterSector& master) {
  std::memset(sector, 0, kSectorSize);
  write_sector_header(sector, master.header);
  put_u16(sector + kMasterLengthOffset, kMasterLength);
  sector[kMasterTypeOffset] = kMasterType;
  std::memcpy(sector + kMasterSignatureOffset, kMasterSignature, sizeof kMasterSignature);
  put_u16(sector + kMasterMagicOffset, kMasterMagic);
  put_u16(sector + kMasterVersionOffset, master.layout_version);
  put_u32(sector + kMasterFirstDataOffset, master.first_data);
  put_u32(sector + kMasterSectorCountOffset, master.sector_count);
  write_recording_parameters(sector, master.params);
}

bool master_signature_matches(const uint8_t* sector) {
  return std::memcmp(sector + kMasterSignatureOffset, kMasterSignature, sizeof kMasterSignature) == 0;
}

// Fills `out` even when it returns false, so callers must go by the result. It checks length,
// type, signature and magic, but neither the checksum nor the layout version.
bool parse_master_sector(const uint8_t* sector, MasterSector* out) {
  *out = read_master_sector(sector);
  return get_u16(sector + kMasterLengthOffset) == kMasterLength && sector[kMasterTypeOffset] == kMasterType &&
         master_signature_matches(sector) && get_u16(sector + kMasterMagicOffset) == kMasterMagic;
}

CommentHead read_comment_head(const uint8_t* sector) {
  return {get_u16(sector + kCommentLengthOffset), sector[kCommentTypeOffset]};
}

// Changes only these two fields and leaves the rest of the sector alone.
void write_comment_head(uint8_t* sector, const CommentHead& head) {
  put_u16(sector + kCommentLengthOffset, head.remaining);
  sector[kCommentTypeOffset] = head.type;
}

uint16_t sector_checksum(const uint8_t* sector) {
  // A 16-bit sum that wraps is the sum modulo 65536, and in that form the
  // compiler adds eight or more words per instruction.
  uint16_t sum = 0;
  // On a little-endian machine a plain load gives the same word as get_u16().
  if constexpr (std::endian::native == std::endian::little) {
    for (size_t i = 0; i < kSectorSize; i += 2) {
      uint16_t word;
      // memcpy because the buffer need not be aligned for 16-bit access.
      std::memcpy(&word, sector + i, sizeof word);
      sum = uint16_t(sum + word);
    }
  } else {
    for (size_t i = 0; i < kSectorSize; i += 2) sum = uint16_t(sum + get_u16(sector + i));
  }
  return sum;
}

// Makes the words of the sector add up to 0 modulo 65536, counting on the checksum being one of
// those words. With the field at 0 and a sum of 0x1234, the field becomes 0xEDCC, and the two add
// up to 0x10000, which wraps to 0. Whatever the field held before is cancelled out, so sealing
// twice changes nothing. Any later change to the sector needs a new seal.
void seal_sector(uint8_t* sector) {
  uint8_t* field = sector + kHeaderChecksumOffset;
  put_u16(field, uint16_t(get_u16(field) - sector_checksum(sector)));
}

// The payload must be in place already, since the checksum covers the whole sector.
void seal_sector_with_header(uint8_t* sector, uint32_t master_number, uint32_t sequence) {
  write_sector_header(sector, {master_number, sequence, 0});
  seal_sector(sector);
}

namespace {

struct ParameterEntry {
  const char* text;
  uint16_t code;
};

// The ten character frames the logger supports, with its serial
// configuration words: bit 0 always, bit 3 two stop bits, bits 1 and 5 any
// parity, bit 12 odd parity, bit 2 eight data bits with parity.
constexpr ParameterEntry kParameters[] = {
    {"8N1", 0x0001}, {"8E1", 0x0027}, {"8O1", 0x1027}, {"7E1", 0x0023}, {"7O1", 0x1023},
    {"8N2", 0x0009}, {"8E2", 0x002F}, {"8O2", 0x102F}, {"7E2", 0x002B}, {"7O2", 0x102B},
};

// Handles ASCII letters only, whatever the locale.
char upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

}  // namespace

// Looks at the first three characters: "8e2" matches "8E2" and gives 0x002F, which is bits 0, 1,
// 2, 3 and 5. `code` is left untouched when nothing matches or `text` is null.
bool parameter_code(const char* text, uint16_t* code) {
  if (text == nullptr) return false;
  for (const ParameterEntry& entry : kParameters) {
    // Digits match exactly, the parity letter in either case; a text shorter
    // than three characters stops at its NUL, which matches no table entry.
    if (text[0] == entry.text[0] && text[0] != '\0' && upper(text[1]) == entry.text[1] && text[2] == entry.text[2]) {
      *code = entry.code;
      return true;
    }
  }
  return false;
}

const char* parameter_name(uint16_t code) {
  for (const ParameterEntry& entry : kParameters)
    if (entry.code == code) return entry.text;
  return "???";
}

// Tests a single flag, so the other bits may hold anything.
const char* memoryfull_name(uint16_t flags) { return (flags & kFlagOverwriteOld) ? "overwrite_old" : "stop_logger"; }

const char* rtscontrol_name(uint16_t flags) { return (flags & kFlagRtsOutOfMemory) ? "outofmemory" : "recording"; }
