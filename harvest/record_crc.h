// The checksum of a binary record file record: CRC-16 with the reflected
// polynomial 0xA001 (0x8005 taken least significant bit first), starting
// from 0x4B4F, without a final exclusive-or. It covers the record's length
// and type fields and its data, the length + 4 bytes from offset 6.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint16_t kRecordCrcStart = 0x4B4F;

uint16_t record_crc_update(uint16_t crc, const uint8_t* bytes, size_t count);
