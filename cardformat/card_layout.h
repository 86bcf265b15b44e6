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
constexpr uint32_t kMinDataSectors = 4;       // N >= F + 4

// Bit 31 of a sequence number marks an alternate copy of the sector before.
constexpr uint32_t kAlternateCopyBit = 0x80000000u;

// SectorHeader: bytes 0..9 of every sector but the reserved one.
constexpr size_t kHeaderMasterOffset = 0;     // u32 master number
constexpr size_t kHeaderSequenceOffset = 4;   // u32 sequence number
constexpr size_t kHeaderChecksumOffset = 8;   // u16 checksum
constexpr size_t kSectorHeaderSize = 10;

// Master sector fields (offsets within sector 1).
constexpr size_t kMasterLengthOffset = 10;    // u16, 499
constexpr size_t kMasterTypeOffset = 12;      // u8, 1
constexpr size_t kMasterSignatureOffset = 13; // 19 bytes
constexpr size_t kMasterMagicOffset = 32;     // u16, 0x0100
constexpr size_t kMasterVersionOffset = 34;   // u16, preparation version
constexpr size_t kMasterFirstDataOffset = 36; // u32, F
constexpr size_t kMasterSectorCountOffset = 40; // u32, N
constexpr size_t kParamsOffset = 44;          // RecordingParameters, 12 bytes
constexpr size_t kParamsFlagsOffset = 44;     // u16
constexpr size_t kParamsBaudOffset = 46;      // u32
constexpr size_t kParamsParameterOffset = 50; // u16
constexpr size_t kParamsProtocolOffset = 52;  // u8 (+ u8 0 at 53)
constexpr size_t kParamsTimeoutOffset = 54;   // u16
constexpr size_t kParamsSize = 12;

constexpr uint16_t kMasterLength = 499;
constexpr uint8_t kMasterType = 1;
constexpr char kMasterSignature[19] = {'K','O','R',' ','C','A','R','D',' ','L','A','Y','O','U','T',' ','1',' ','\0'};
constexpr uint16_t kMasterMagic = 0x0100;
constexpr uint16_t kPrimerLayoutVersion = 0x0220;

constexpr uint16_t kFlagOverwriteOld = 0x0001;  // memoryfull
constexpr uint16_t kFlagRtsOutOfMemory = 0x0002; // rtscontrol

// Comment sectors.
constexpr size_t kCommentLengthOffset = 10;   // u16 remaining comment bytes
constexpr size_t kCommentTypeOffset = 12;     // u8
constexpr size_t kCommentTextOffset = 13;
constexpr size_t kCommentTextMax = 499;
constexpr uint8_t kCommentTypeFirst = 2;
constexpr uint8_t kCommentTypeNext = 0x80;
constexpr uint32_t kCommentMax = 65535;

struct SectorHeader {
  uint32_t master_number;
  uint32_t sequence;
  uint16_t checksum;
};
SectorHeader read_sector_header(const uint8_t* sector);

struct RecordingParameters {
  uint16_t flags;
  uint32_t baudrate;
  uint16_t parameter;
  uint8_t protocol;
  uint16_t timeout;
};
RecordingParameters read_recording_parameters(const uint8_t* sector);
void write_recording_parameters(uint8_t* sector, const RecordingParameters& params);

struct MasterSector {
  SectorHeader header;
  uint16_t layout_version;
  uint32_t first_data;   // F
  uint32_t sector_count; // N
  RecordingParameters params;
};
// True when length, type, signature and magic are those of a master sector;
// the checksum and master number are tested by the caller.
bool parse_master_sector(const uint8_t* sector, MasterSector* out);
// True when the 19 bytes at offset 13 are the signature; the only test the
// reading side makes of the master sector's own fields.
bool master_signature_matches(const uint8_t* sector);

// Word sum of a sector modulo 65536; 0 for an intact sector.
uint16_t sector_checksum(const uint8_t* sector);
// Sets the checksum field so that the word sum becomes 0.
void seal_sector(uint8_t* sector);

// Recording parameter encoders.
bool parameter_code(const char* text, uint16_t* code);
const char* parameter_name(uint16_t code);          // "???" when unknown
bool protocol_number(uint32_t code, uint8_t* number);
uint32_t protocol_code(uint32_t number);            // 0 unless 0, 1, 2, 128
const char* memoryfull_name(uint16_t flags);
const char* rtscontrol_name(uint16_t flags);
