// The checksum of a binary record file record: CRC-16 with the reflected
// polynomial 0xA001 (0x8005 taken least significant bit first), starting
// from 0x4B4F, without a final exclusive-or. It covers the record's length
// and type fields and its data, the length + 4 bytes from offset 6.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint16_t kRecordCrcStart = 0x4B4F;

// Continues `crc` over `count` bytes, in the fastest form this processor
// has; every form gives the same result.
uint16_t record_crc_update(uint16_t crc, const uint8_t* bytes, size_t count);

// The ways of computing the CRC, slowest first: a table of 16 slices, the
// carry-less multiply (x86 PCLMULQDQ with SSE4.1), and the carry-less
// multiply on 512-bit registers (VPCLMULQDQ with AVX-512).
enum class RecordCrcForm { table, clmul, clmul512 };

// The form record_crc_update() uses here.
RecordCrcForm record_crc_best_form();
// The CRC in a given form, so that tests can hold each one against a
// reference; a form this processor lacks falls back to the table.
uint16_t record_crc_with(RecordCrcForm form, uint16_t crc, const uint8_t* bytes, size_t count);
