// A small reader of card images for the tests of the card writer, written
// apart from the writer so that the two check each other.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "cardformat/card_layout.h"
#include "cardformat/record_format.h"
#include "sim/cardwriter/card_writer.h"
#include "sim/cardwriter/sector_sink.h"

namespace cardwriter {

struct Rec {
  uint8_t type;
  std::vector<uint8_t> data;
  bool operator==(const Rec&) const = default;
};

// What the writer says it recorded, in the reader's terms.
inline std::vector<Rec> strip(const std::vector<RecordedRecord>& records) {
  std::vector<Rec> out;
  for (const RecordedRecord& r : records) out.push_back({r.type, r.data});
  return out;
}

// A small reader written apart from the writer: it orders the card's intact
// data sectors by sequence number instead of searching, and checks the
// framing of every record it meets (a cut record must be followed by a
// fragment of exactly the missing length).
struct Decoded {
  std::string error;
  uint32_t newest = 0;
  bool alternate_selected = false;
  std::vector<Rec> records;
};

inline Decoded decode(const MemorySink& card) {
  Decoded out;
  const MasterSector master = read_master_sector(card.sector(kMasterSector));
  const uint32_t master_number = master.header.master_number;
  const uint32_t first = master.first_data;
  const uint32_t count = master.sector_count;
  auto intact = [&](uint32_t n) {
    return sector_checksum(card.sector(n)) == 0 && read_sector_header(card.sector(n)).master_number == master_number;
  };
  auto sequence = [&](uint32_t n) { return read_sector_header(card.sector(n)).sequence; };
  auto area = [&](uint32_t n) { return card.sector(n) + kRecordAreaOffset; };
  auto fill = [&](uint32_t n) {
    size_t p = 0;
    while (p <= kLastSlotOffset && area(n)[p + 2] != kRecordFree) p = next_slot_offset(p, get_u16(area(n) + p));
    return p;
  };

  std::map<uint32_t, uint32_t> by_sequence;  // sequence -> sector
  for (uint32_t n = first; n < count; ++n)
    if (intact(n) && !(sequence(n) & kAlternateCopyBit)) by_sequence[sequence(n)] = n;
  if (by_sequence.empty()) {
    out.error = "no data sector";
    return out;
  }
  const uint32_t newest_sequence = by_sequence.rbegin()->first;
  out.newest = by_sequence.rbegin()->second;
  const uint32_t alternate = out.newest + 1 >= count ? first : out.newest + 1;
  out.alternate_selected = intact(alternate) && sequence(alternate) == (newest_sequence | kAlternateCopyBit) &&
                           fill(alternate) >= fill(out.newest);

  std::vector<uint32_t> chain;  // oldest first
  for (uint32_t s = newest_sequence;; --s) {
    auto it = by_sequence.find(s);
    if (it == by_sequence.end() || it->second == alternate) break;
    chain.insert(chain.begin(), it->second);
    if (s == 0) break;
  }
  if (out.alternate_selected) chain.back() = alternate;

  size_t missing = 0;
  for (size_t k = 0; k < chain.size(); ++k) {
    const uint8_t* a = area(chain[k]);
    size_t p = 0;
    if (missing > 0) {
      if (a[2] != kRecordContinuation || get_u16(a) != missing) {
        out.error = "cut record without its fragment in sector " + std::to_string(chain[k]);
        return out;
      }
    } else if (k == 0 && a[2] == kRecordContinuation) {
      p = next_slot_offset(0, get_u16(a));  // the head of this record is gone
    }
    while (p <= kLastSlotOffset && a[p + 2] != kRecordFree) {
      const uint16_t length = get_u16(a + p);
      const uint8_t type = a[p + 2];
      if (length > kMaxRecordLength) {
        out.error = "illegal record length";
        return out;
      }
      if (type == kRecordContinuation && !(p == 0 && missing > 0)) {
        out.error = "fragment out of place in sector " + std::to_string(chain[k]);
        return out;
      }
      if (type != kRecordContinuation) out.records.push_back({type, {}});
      const size_t take = std::min<size_t>(length, kRecordAreaSize - p - kSlotHeaderSize);
      out.records.back().data.insert(out.records.back().data.end(), a + p + 3, a + p + 3 + take);
      missing = length - take;
      p = missing > 0 ? kRecordAreaSize : next_slot_offset(p, length);
    }
  }
  if (missing > 0) out.records.pop_back();  // its fragment is not on the card yet
  return out;
}

}  // namespace cardwriter
