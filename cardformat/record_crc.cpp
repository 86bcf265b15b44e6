// The record CRC in three forms with the same results; the fastest one the
// processor has is chosen once at start-up:
//
// - table: slicing by 16, sixteen table look-ups per sixteen bytes; for
//   short inputs and processors without a carry-less multiply;
// - clmul (x86 PCLMULQDQ, SSE4.1): four 128-bit lanes run over the input
//   64 bytes at a time, each multiplied forward by x^512 modulo the
//   polynomial and added to the next 64 bytes; at the end every lane and
//   every remaining 16-byte block is moved to the end of the input by one
//   multiply of its own, so those multiplies do not wait for one another;
// - clmul512 (VPCLMULQDQ with AVX-512): the input is taken as 64-byte
//   chunks aligned to its end, the first one loaded under a byte mask (the
//   bytes before the input read as zero, which leaves a CRC from 0
//   unchanged), so a record needs no branch on its length beyond the chunk
//   count; four lanes fold at once and are then moved to the end together.
//
// Bit order. The CRC is reflected: bit 0 of byte 0 is the first (highest)
// message bit. A 16-byte block loaded little-endian into a 128-bit value
// therefore holds the coefficient of x^(127-i) in bit i, and a 64-bit half
// the coefficient of x^(63-i) in bit i. The carry-less product of two such
// 64-bit values is the product polynomial times x in 128-bit form, which the
// constants below absorb (they are x^(k-1) rather than x^k modulo P).
//
// Moving a 128-bit lane S forward by D bits: S = H(x) x^64 + G(x), with H
// the low 64 bits of S and G the high 64 bits, so
//   S x^D = H x^(D+64) + G x^D = clmul(H, x^(D+63) mod P) + clmul(G, x^(D-1) mod P)
// modulo P, a result of at most 80 bits. The lane left at the end is a
// 16-byte message with the same remainder as the whole input, so its CRC
// from 0 (one table step) is the CRC of the input. A running CRC enters as
// the exclusive-or of the first two message bytes, as in the table form.
#include "cardformat/record_crc.h"

#include <array>

#if defined(__x86_64__)
#include <immintrin.h>
#define QX_CRC_CLMUL 1
#endif

namespace {

constexpr uint16_t kReflectedPoly = 0xA001;  // 0x8005 with its bits reversed

// kTables[0] is the byte-wise table; kTables[k][b] is the effect of byte b
// followed by k zero bytes, so sixteen bytes go in one step (slicing by 16).
constexpr size_t kSlice = 16;
using Tables = std::array<std::array<uint16_t, 256>, kSlice>;

constexpr Tables make_tables() {
  Tables t{};
  for (unsigned i = 0; i < 256; ++i) {
    uint16_t crc = uint16_t(i);
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? uint16_t((crc >> 1) ^ kReflectedPoly) : uint16_t(crc >> 1);
    t[0][i] = crc;
  }
  for (size_t k = 1; k < kSlice; ++k) {
    for (unsigned i = 0; i < 256; ++i) t[k][i] = uint16_t((t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF]);
  }
  return t;
}

constexpr Tables kTables = make_tables();

uint16_t crc_by_table(uint16_t crc, const uint8_t* bytes, size_t count) {
  const auto& t = kTables;
  while (count >= kSlice) {
    const uint8_t* b = bytes;
    crc = uint16_t(t[15][uint8_t(b[0] ^ crc)] ^ t[14][uint8_t(b[1] ^ (crc >> 8))] ^ t[13][b[2]] ^ t[12][b[3]] ^
                   t[11][b[4]] ^ t[10][b[5]] ^ t[9][b[6]] ^ t[8][b[7]] ^ t[7][b[8]] ^ t[6][b[9]] ^ t[5][b[10]] ^
                   t[4][b[11]] ^ t[3][b[12]] ^ t[2][b[13]] ^ t[1][b[14]] ^ t[0][b[15]]);
    bytes += kSlice;
    count -= kSlice;
  }
  for (size_t i = 0; i < count; ++i) crc = uint16_t((crc >> 8) ^ t[0][(crc ^ bytes[i]) & 0xFF]);
  return crc;
}

// The CRC from 0 of the 16-byte message held in two little-endian words.
inline uint16_t crc_of_block(uint64_t lo, uint64_t hi) {
  const auto& t = kTables;
  return uint16_t(t[15][lo & 0xFF] ^ t[14][(lo >> 8) & 0xFF] ^ t[13][(lo >> 16) & 0xFF] ^ t[12][(lo >> 24) & 0xFF] ^
                  t[11][(lo >> 32) & 0xFF] ^ t[10][(lo >> 40) & 0xFF] ^ t[9][(lo >> 48) & 0xFF] ^ t[8][lo >> 56] ^
                  t[7][hi & 0xFF] ^ t[6][(hi >> 8) & 0xFF] ^ t[5][(hi >> 16) & 0xFF] ^ t[4][(hi >> 24) & 0xFF] ^
                  t[3][(hi >> 32) & 0xFF] ^ t[2][(hi >> 40) & 0xFF] ^ t[1][(hi >> 48) & 0xFF] ^ t[0][hi >> 56]);
}

#ifdef QX_CRC_CLMUL

constexpr uint32_t kPoly = 0x18005;  // x^16 + x^15 + x^2 + 1

// x^k modulo P, as a polynomial of degree below 16 (bit j: coefficient of x^j).
constexpr uint32_t x_power_mod(unsigned k) {
  uint32_t r = 1;
  for (unsigned i = 0; i < k; ++i) {
    r <<= 1;
    if (r & 0x10000) r ^= kPoly;
  }
  return r;
}

// A polynomial of degree below 16 in the 64-bit reflected form: the
// coefficient of x^j in bit 63 - j.
constexpr uint64_t reflected64(uint32_t poly) {
  uint64_t r = 0;
  for (unsigned j = 0; j < 16; ++j) {
    if (poly & (1u << j)) r |= uint64_t(1) << (63 - j);
  }
  return r;
}

// The pair of constants that moves a lane forward by `bits` (> 0), in the
// order of a 128-bit load: the low half multiplies the lane's low 64 bits,
// the high half its high 64 bits.
struct alignas(16) FoldConstants {
  uint64_t low;
  uint64_t high;
};
constexpr FoldConstants fold_by(unsigned bits) {
  return {reflected64(x_power_mod(bits + 63)), reflected64(x_power_mod(bits - 1))};
}
constexpr FoldConstants kFold512 = fold_by(512);

// kToEnd[k][t] moves a 16-byte block to the end of the input when k whole
// blocks and t more bytes follow it (k up to 6, t up to 15).
constexpr unsigned kToEndBlocks = 7;
using ToEnd = std::array<std::array<FoldConstants, 16>, kToEndBlocks>;
constexpr ToEnd make_to_end() {
  ToEnd c{};
  for (unsigned k = 0; k < kToEndBlocks; ++k) {
    for (unsigned t = 0; t < 16; ++t) {
      if (k != 0 || t != 0) c[k][t] = fold_by(128 * k + 8 * t);
    }
  }
  return c;
}
constexpr ToEnd kToEnd = make_to_end();

// Loaded from offset t (0 to 15): keeps the last t bytes of a block.
alignas(16) constexpr uint8_t kLastBytes[32] = {0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
                                                0,    0,    0,    0,    0,    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

#define QX_CLMUL_TARGET __attribute__((target("pclmul,sse4.1")))

QX_CLMUL_TARGET inline __m128i load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }

QX_CLMUL_TARGET inline __m128i fold(__m128i lane, const FoldConstants& k) {
  const __m128i constants = load(&k);
  return _mm_xor_si128(_mm_clmulepi64_si128(lane, constants, 0x00), _mm_clmulepi64_si128(lane, constants, 0x11));
}

// The block moved to the end of the input, k blocks and t bytes on.
QX_CLMUL_TARGET inline __m128i to_end(__m128i block, size_t k, size_t t) {
  return (k == 0 && t == 0) ? block : fold(block, kToEnd[k][t]);
}

QX_CLMUL_TARGET inline uint16_t crc_of_lane(__m128i lane) {
  return crc_of_block(uint64_t(_mm_cvtsi128_si64(lane)), uint64_t(_mm_extract_epi64(lane, 1)));
}

// count >= 16.
QX_CLMUL_TARGET uint16_t crc_by_clmul(uint16_t crc, const uint8_t* bytes, size_t count) {
  const uint8_t* const end = bytes + count;
  __m128i sum = _mm_cvtsi32_si128(crc);  // lands on the first block
  const uint8_t* p = bytes;
  if (count >= 128) {
    __m128i a = _mm_xor_si128(load(p), sum);
    __m128i b = load(p + 16);
    __m128i c = load(p + 32);
    __m128i d = load(p + 48);
    p += 64;
    do {
      a = _mm_xor_si128(fold(a, kFold512), load(p));
      b = _mm_xor_si128(fold(b, kFold512), load(p + 16));
      c = _mm_xor_si128(fold(c, kFold512), load(p + 32));
      d = _mm_xor_si128(fold(d, kFold512), load(p + 48));
      p += 64;
    } while (end - p >= 64);
    const size_t k = size_t(end - p) / 16;
    const size_t t = size_t(end - p) % 16;
    sum = _mm_xor_si128(_mm_xor_si128(to_end(a, k + 3, t), to_end(b, k + 2, t)),
                        _mm_xor_si128(to_end(c, k + 1, t), to_end(d, k, t)));
  }
  // At most seven blocks are left (three after the lanes).
  const size_t blocks = size_t(end - p) / 16;
  const size_t t = size_t(end - p) % 16;
  for (size_t j = 0; j < blocks; ++j) {
    __m128i block = load(p + 16 * j);
    if (j == 0 && p == bytes) {
      block = _mm_xor_si128(block, sum);
      sum = _mm_setzero_si128();
    }
    sum = _mm_xor_si128(sum, to_end(block, blocks - 1 - j, t));
  }
  if (t > 0) sum = _mm_xor_si128(sum, _mm_and_si128(load(end - 16), load(kLastBytes + t)));
  return crc_of_lane(sum);
}

#define QX_CLMUL512_TARGET __attribute__((target("avx512f,avx512bw,avx512vl,vpclmulqdq,pclmul,sse4.1")))

// The fold-by-512 constants in all four lanes, and the constants that move
// lanes 0 to 2 of a chunk to its end (lane 3 is there already).
alignas(64) constexpr uint64_t kFold512x4[8] = {kFold512.low, kFold512.high, kFold512.low, kFold512.high,
                                                kFold512.low, kFold512.high, kFold512.low, kFold512.high};
alignas(64) constexpr uint64_t kChunkToEnd[8] = {fold_by(384).low,
                                                 fold_by(384).high,
                                                 fold_by(256).low,
                                                 fold_by(256).high,
                                                 fold_by(128).low,
                                                 fold_by(128).high,
                                                 0,
                                                 0};

// count >= 16.
QX_CLMUL512_TARGET uint16_t crc_by_clmul512(uint16_t crc, const uint8_t* bytes, size_t count) {
  if ((count & 63) == 1) {
    // The running CRC's two bytes must fall into the first chunk.
    crc = uint16_t((crc >> 8) ^ kTables[0][(crc ^ bytes[0]) & 0xFF]);
    ++bytes;
    --count;
  }
  const size_t chunks = (count + 63) / 64;
  const size_t lead = chunks * 64 - count;  // 0 to 62 bytes before the input
  // Chunk i starts at base + 64 i; the bytes before `bytes` are never read
  // (masked out of the first load).
  const uintptr_t base = reinterpret_cast<uintptr_t>(bytes) - lead;
  const uint16_t placed = (lead & 1) ? uint16_t((crc >> 8) | (crc << 8)) : crc;
  const __m512i start = _mm512_maskz_mov_epi8(__mmask64(3) << lead, _mm512_set1_epi16(short(placed)));
  __m512i acc =
      _mm512_xor_si512(_mm512_maskz_loadu_epi8(~__mmask64(0) << lead, reinterpret_cast<const void*>(base)), start);
  const __m512i k512 = _mm512_load_si512(kFold512x4);
  for (size_t i = 1; i < chunks; ++i) {
    const __m512i next = _mm512_loadu_si512(reinterpret_cast<const void*>(base + 64 * i));
    acc = _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(acc, k512, 0x00),
                                    _mm512_clmulepi64_epi128(acc, k512, 0x11), next, 0x96);  // a ^ b ^ c
  }
  const __m512i k_end = _mm512_load_si512(kChunkToEnd);
  const __m512i moved =
      _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(acc, k_end, 0x00), _mm512_clmulepi64_epi128(acc, k_end, 0x11),
                                _mm512_maskz_mov_epi64(0xC0, acc), 0x96);
  // Lanes 2 and 3 onto lanes 0 and 1, then lane 1 onto lane 0. (The
  // zero-masked forms, as GCC 12 warns about the plain ones.)
  const __m256i half =
      _mm256_xor_si256(_mm512_maskz_extracti64x4_epi64(0xF, moved, 0), _mm512_maskz_extracti64x4_epi64(0xF, moved, 1));
  const __m128i lane = _mm_xor_si128(_mm256_castsi256_si128(half), _mm256_extracti128_si256(half, 1));
  return crc_of_block(uint64_t(_mm_cvtsi128_si64(lane)), uint64_t(_mm_extract_epi64(lane, 1)));
}

RecordCrcForm detect_form() {
  __builtin_cpu_init();
  if (!__builtin_cpu_supports("pclmul") || !__builtin_cpu_supports("sse4.1")) return RecordCrcForm::table;
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
      __builtin_cpu_supports("vpclmulqdq")) {
    return RecordCrcForm::clmul512;
  }
  return RecordCrcForm::clmul;
}

#else

RecordCrcForm detect_form() { return RecordCrcForm::table; }

#endif  // QX_CRC_CLMUL

// Zero (the table) until the detection has run, should a static
// initialiser of another file ask for a CRC before it.
const RecordCrcForm g_form = detect_form();

// Below this many bytes the table is as fast as the multiply.
constexpr size_t kClmulMinimum = 16;

}  // namespace

uint16_t record_crc_update(uint16_t crc, const uint8_t* bytes, size_t count) {
  return record_crc_with(g_form, crc, bytes, count);
}

uint16_t record_crc_with(RecordCrcForm form, uint16_t crc, const uint8_t* bytes, size_t count) {
  if (count >= kClmulMinimum && form <= g_form) {
#ifdef QX_CRC_CLMUL
    if (form == RecordCrcForm::clmul512) return crc_by_clmul512(crc, bytes, count);
    if (form == RecordCrcForm::clmul) return crc_by_clmul(crc, bytes, count);
#endif
  }
  return crc_by_table(crc, bytes, count);
}

RecordCrcForm record_crc_best_form() { return g_form; }
