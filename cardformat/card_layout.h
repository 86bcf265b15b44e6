// The card layout shared with the logger device.
//
// A card is a plain array of 512-byte sectors without a file system:
//   sector 0        reserved, all 0xFF
//   sector 1        master sector: signature, master number, parameters
//   sectors 2..F-1  comment sectors (none without a comment)
//   sectors F..N-1  data sectors holding the record stream (record_format.h)
// Every sector but sector 0 starts with a SectorHeader and is sealed so that
// its 256 little-endian 16-bit words sum to 0 modulo 65536. All multi-byte
// fields are little-endian and packed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cardformat/little_endian.h"

constexpr size_t kSectorSize = 512;
constexpr uint32_t kReservedSector = 0;
constexpr uint32_t kMasterSector = 1;
constexpr uint32_t kFirstCommentSector = 2;
constexpr uint32_t kMinDataSectors = 4;  // N >= F + 4

// Bit 31 of a sequence number marks an alternate copy of the sector before.
constexpr uint32_t kAlternateCopyBit = 0x80000000u;

// SectorHeader: bytes 0..9 of every sector but the reserved one.
constexpr size_t kHeaderMasterOffset = 0;    // u32 master number
constexpr size_t kHeaderSequenceOffset = 4;  // u32 sequence number
constexpr size_t kHeaderChecksumOffset = 8;  // u16 checksum
constexpr size_t kSectorHeaderSize = 10;

// Master sector fields (offsets within sector 1).
constexpr size_t kMasterLengthOffset = 10;       // u16, 499
constexpr size_t kMasterTypeOffset = 12;         // u8, 1
constexpr size_t kMasterSignatureOffset = 13;    // 19 bytes
constexpr size_t kMasterMagicOffset = 32;        // u16, 0x0100
constexpr size_t kMasterVersionOffset = 34;      // u16, preparation version
constexpr size_t kMasterFirstDataOffset = 36;    // u32, F
constexpr size_t kMasterSectorCountOffset = 40;  // u32, N
constexpr size_t kParamsOffset = 44;             // RecordingParameters, 12 bytes
constexpr size_t kParamsFlagsOffset = 44;        // u16
constexpr size_t kParamsBaudOffset = 46;         // u32
constexpr size_t kParamsParameterOffset = 50;    // u16
constexpr size_t kParamsProtocolOffset = 52;     // u16, the protocol number (high byte 0)
constexpr size_t kParamsTimeoutOffset = 54;      // u16
constexpr size_t kParamsSize = 12;

constexpr uint16_t kMasterLength = 499;
constexpr uint8_t kMasterType = 1;
constexpr char kMasterSignature[19] = {'K', 'O', 'R', ' ', 'C', 'A', 'R', 'D', ' ', 'L',
                                       'A', 'Y', 'O', 'U', 'T', ' ', '1', ' ', '\0'};
constexpr uint16_t kMasterMagic = 0x0100;
constexpr uint16_t kPrimerLayoutVersion = 0x0220;

constexpr uint16_t kFlagOverwriteOld = 0x0001;    // memoryfull
constexpr uint16_t kFlagRtsOutOfMemory = 0x0002;  // rtscontrol

// Comment sectors.
constexpr size_t kCommentLengthOffset = 10;  // u16 remaining comment bytes
constexpr size_t kCommentTypeOffset = 12;    // u8
constexpr size_t kCommentTextOffset = 13;
constexpr size_t kCommentTextMax = 499;
constexpr uint8_t kCommentTypeFirst = 2;
constexpr uint8_t kCommentTypeNext = 0x80;
constexpr uint32_t kCommentMax = 65535;

// The header of every sector but the reserved one.
struct SectorHeader {
  uint32_t master_number = 0;  // of the preparation the sector belongs to
  uint32_t sequence = 0;       // bit 31: an alternate copy
  uint16_t checksum = 0;       // makes the sector's word sum 0
};
inline SectorHeader read_sector_header(const uint8_t* sector) {
  return {get_u32(sector + kHeaderMasterOffset), get_u32(sector + kHeaderSequenceOffset),
          get_u16(sector + kHeaderChecksumOffset)};
}
// Writes bytes 0..9 and nothing else.
void write_sector_header(uint8_t* sector, const SectorHeader& header);

// Bytes 44..55 of the master sector.
struct RecordingParameters {
  uint16_t flags = 0;      // kFlagOverwriteOld, kFlagRtsOutOfMemory
  uint32_t baudrate = 0;   // bit/s; 0: the device's default
  uint16_t parameter = 0;  // parameter_code()
  // The protocol number at offset 52 with offset 53 as its high byte, which
  // a preparation leaves 0: protocol_code() knows no number above 255, so a
  // card whose byte 53 is not 0 names no known protocol.
  uint16_t protocol = 0;
  uint16_t timeout = 0;  // ms between two bytes
};
RecordingParameters read_recording_parameters(const uint8_t* sector);
// Writes bytes 44..55 and nothing else.
void write_recording_parameters(uint8_t* sector, const RecordingParameters& params);

// Sector 1.
struct MasterSector {
  SectorHeader header;  // sequence number 1
  uint16_t layout_version = kPrimerLayoutVersion;
  uint32_t first_data = 0;    // F
  uint32_t sector_count = 0;  // N
  RecordingParameters params;
};
// The fields of a master sector, whatever its other bytes hold.
MasterSector read_master_sector(const uint8_t* sector);
// Fills all 512 bytes: the fields of `master`, the fixed length, type,
// signature and magic, and zero bytes elsewhere. The header is written as
// given; seal the sector afterwards.
void write_master_sector(uint8_t* sector, const MasterSector& master);
// True when length, type, signature and magic are those of a master sector;
// `out` gets its fields either way. The checksum and master number are
// tested by the caller.
bool parse_master_sector(const uint8_t* sector, MasterSector* out);
// True when the 19 bytes at offset 13 are the signature; the only test the
// reading side makes of the master sector's own fields.
bool master_signature_matches(const uint8_t* sector);

// Bytes 10..12 of a comment sector.
struct CommentHead {
  uint16_t remaining = 0;  // comment bytes from this sector's text to the end
  uint8_t type = 0;        // comment_sector_type()
};
// The type that comment sector `sector` carries: kCommentTypeFirst in
// sector 2, kCommentTypeNext in the sectors after it.
inline uint8_t comment_sector_type(uint32_t sector) {
  return sector == kFirstCommentSector ? kCommentTypeFirst : kCommentTypeNext;
}
CommentHead read_comment_head(const uint8_t* sector);
void write_comment_head(uint8_t* sector, const CommentHead& head);

// Word sum of a sector modulo 65536; 0 for an intact sector.
uint16_t sector_checksum(const uint8_t* sector);
// Sets the checksum field so that the word sum becomes 0.
void seal_sector(uint8_t* sector);
// How every sector but the reserved one is finished once its other bytes
// are in place: master number and sequence number into its header, then
// sealed.
void seal_sector_with_header(uint8_t* sector, uint32_t master_number, uint32_t sequence);

// Recording parameter encoders.
bool parameter_code(const char* text, uint16_t* code);
const char* parameter_name(uint16_t code);  // "???" when unknown
bool protocol_number(uint32_t code, uint8_t* number);
uint32_t protocol_code(uint32_t number);  // 0 unless 0, 1, 2, 128
const char* memoryfull_name(uint16_t flags);
const char* rtscontrol_name(uint16_t flags);
