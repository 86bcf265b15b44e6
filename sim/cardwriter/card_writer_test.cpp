/*
 * Prepares card images in memory, records onto them through CardWriter, and checks the result both
 * as raw sector bytes and as a reader decodes it. The expected outcome is mostly the writer's own
 * account: recorded() and readable() go through strip() and are compared with the records of
 * decode(). Small helpers supply reproducible record contents, lengths and plans, so a failure
 * repeats exactly. The last test covers the damage helpers and shows which of a reader's checks a
 * given fault trips.
 */
#include "sim/cardwriter/card_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

#include "sim/cardwriter/card_damage.h"
#include "sim/cardwriter/card_reader_testing.h"

namespace cardwriter {
namespace {

// The seed shifts the whole pattern, so neighbouring records differ. The i >> 8 term keeps bytes
// 256 apart from being equal, which i * 7 alone would repeat, so data continued from a wrong
// offset show up.
std::vector<uint8_t> bytes_of(uint32_t seed, size_t length) {
  std::vector<uint8_t> data(length);
  for (size_t i = 0; i < length; ++i) data[i] = uint8_t(seed * 31 + i * 7 + (i >> 8));
  return data;
}

// A deterministic generator for record lengths.
struct Lengths {
  uint64_t state;
  // Returns 0 to max inclusive, so empty records occur too. The state wraps modulo 2^64; the shift
  // drops the low bits, which repeat with short periods in such a generator.
  size_t next(size_t max) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return size_t((state >> 33) % (max + 1));
  }
};

// The master number differs from the CardPlan default, so a card that ignored the plan's number
// would be noticed.
CardPlan small_card(uint32_t sectors, bool ring) {
  CardPlan plan;
  plan.sectors = sectors;
  plan.overwrite_old = ring;
  plan.master_number = 0x600DCAFE;
  return plan;
}

TEST(PrepareCard, LeavesTheLayoutOfAFreshCard) {
  // A comment sector holds 499 bytes, so F is 2 plus the length divided by 499, rounded up. For
  // 65535 bytes, 131 full sectors take 65369 and a 132nd holds the other 166, which puts F at 134.
  struct Case {
    size_t comment;
    uint32_t first;
    uint16_t last_remaining;
  } cases[] = {{0, 2, 0}, {1, 3, 1}, {499, 3, 499}, {500, 4, 1}, {65535, 134, 166}};
  for (const Case& c : cases) {
    // The zero fill differs from the 0xFF the preparation writes into free bytes, so untouched
    // sectors can be told apart.
    MemorySink card(140, 0x00);
    CardPlan plan = small_card(139, false);
    for (size_t i = 0; i < c.comment; ++i) plan.comment.push_back(char(i % 251));
    ASSERT_TRUE(prepare_card(card, plan)) << c.comment;

    for (size_t i = 0; i < kSectorSize; ++i) ASSERT_EQ(card.sector(0)[i], 0xFF);
    // Up to and including F, the sequence number equals the sector number; the data sectors count
    // on from there.
    for (uint32_t n = 1; n <= c.first; ++n) {
      EXPECT_EQ(sector_checksum(card.sector(n)), 0) << n;
      EXPECT_EQ(get_u32(card.sector(n)), plan.master_number) << n;
      EXPECT_EQ(get_u32(card.sector(n) + 4), n) << n;
    }
    MasterSector m;
    ASSERT_TRUE(parse_master_sector(card.sector(1), &m));
    EXPECT_EQ(m.first_data, c.first);
    EXPECT_EQ(m.sector_count, 139u);
    // The length field gives the bytes remaining from this sector on, not those in it: the first
    // holds the whole length, and for 500 bytes the second holds 1.
    if (c.comment > 0) {
      EXPECT_EQ(card.sector(2)[kCommentTypeOffset], kCommentTypeFirst);
      EXPECT_EQ(get_u16(card.sector(2) + kCommentLengthOffset), c.comment);
      const uint8_t* last = card.sector(c.first - 1);
      EXPECT_EQ(get_u16(last + kCommentLengthOffset), c.last_remaining);
      if (c.first > 3) {
        EXPECT_EQ(last[kCommentTypeOffset], kCommentTypeNext);
      }
      // A text of 499 bytes runs to the end of the sector and leaves no free byte to look at.
      if (kCommentTextOffset + c.last_remaining < kSectorSize) {
        EXPECT_EQ(last[kCommentTextOffset + c.last_remaining], 0xFF);  // free after the text
      }
      std::string stored;
      for (uint32_t n = 2; n < c.first; ++n) {
        const uint8_t* s = card.sector(n);
        stored.append(reinterpret_cast<const char*>(s + 13), std::min<size_t>(get_u16(s + 10), 499));
      }
      EXPECT_EQ(stored, plan.comment);
    }
    // One slot with length 1 (low byte first), the CTRL type and the init code. It takes 4 bytes,
    // so no fill byte follows and the next slot begins in free 0xFF.
    const uint8_t init[5] = {1, 0, 4, 1, 0xFF};
    EXPECT_EQ(std::memcmp(card.sector(c.first) + kRecordAreaOffset, init, 5), 0);
    EXPECT_EQ(card.sector(c.first + 1)[0], 0x00);  // the other data sectors are left alone
  }
}

TEST(PrepareCard, RefusesWhatDoesNotFit) {
  MemorySink card(10);
  std::string error;
  // Without a comment F is 2, and at least F + 4 = 6 sectors are required: 5 fails and 6 passes.
  EXPECT_FALSE(prepare_card(card, small_card(5, false), &error));
  EXPECT_EQ(error, "card is too small");
  EXPECT_TRUE(prepare_card(card, small_card(6, false)));
  EXPECT_FALSE(prepare_card(card, small_card(11, false), &error));
  CardPlan plan = small_card(10, false);
  plan.comment.assign(65536, 'x');
  EXPECT_FALSE(prepare_card(card, plan, &error));
}

// The slot rules at the edges of a sector, checked byte by byte.
TEST(CardWriter, PlacesSlotsAndFragmentsAtTheSectorEdges) {
  MemorySink card(20);
  ASSERT_TRUE(prepare_card(card, small_card(20, false)));
  CardWriter writer(card);
  ASSERT_TRUE(writer.open());
  EXPECT_EQ(writer.newest_fill(), 4);
  ASSERT_TRUE(writer.append_data(bytes_of(1, 2)));  // at 4, one fill byte: next at 10
  EXPECT_EQ(writer.newest_fill(), 10);
  ASSERT_TRUE(writer.append_data(bytes_of(2, 485)));  // at 10 up to 497, next slot at 498
  EXPECT_EQ(writer.newest_fill(), 498);
  ASSERT_TRUE(writer.append_data(bytes_of(3, 500)));  // header at 498, one byte at 501
  const uint8_t* s2 = card.sector(2) + kRecordAreaOffset;
  // The head slot keeps the full length of 500 although one byte fits here; the fragment in sector
  // 3 carries the remaining 499 as its own length. Both sectors are already on the card without a
  // sync, because a full sector is written before the next begins and a new one is written at
  // once.
  EXPECT_EQ(get_u16(s2 + 498), 500);
  EXPECT_EQ(s2[500], kRecordData);
  EXPECT_EQ(s2[501], bytes_of(3, 500)[0]);
  const uint8_t* s3 = card.sector(3) + kRecordAreaOffset;
  EXPECT_EQ(get_u32(card.sector(3) + 4), 3u);
  EXPECT_EQ(get_u16(s3), 499);
  EXPECT_EQ(s3[2], kRecordContinuation);
  EXPECT_EQ(std::memcmp(s3 + 3, bytes_of(3, 500).data() + 1, 499), 0);
  EXPECT_EQ(writer.newest_fill(), 502);
  // No slot left in sector 3: the next record begins sector 4 at offset 0;
  // 500 bytes there leave 499 in 4 and a fragment of 1 in 5.
  ASSERT_TRUE(writer.append_data(bytes_of(4, 500)));
  EXPECT_EQ(writer.newest_sector(), 5u);
  EXPECT_EQ(get_u16(card.sector(4) + kRecordAreaOffset), 500);
  EXPECT_EQ(get_u16(card.sector(5) + kRecordAreaOffset), 1);
  EXPECT_EQ(card.sector(5)[kRecordAreaOffset + 2], kRecordContinuation);
  EXPECT_EQ(writer.newest_fill(), 4);
  ASSERT_TRUE(writer.append_start(0x23));
  ASSERT_TRUE(writer.finish());
  const std::vector<RecordedRecord>& rec = writer.recorded();
  ASSERT_EQ(rec.size(), 6u);
  // Index 0 is the init record, so 3 is the 500-byte record that began at offset 498.
  EXPECT_TRUE(rec[3].crosses());
  EXPECT_EQ(rec[3].head_offset, 498);
  EXPECT_EQ(rec[5].data, (std::vector<uint8_t>{kCtrlStart, 0x23}));
  EXPECT_EQ(decode(card).records, strip(rec));
}

// Records of mixed lengths: after every record, what a reader finds on the
// card is what the writer says is readable; and a straight run keeps all.
TEST(CardWriter, CardAlwaysReadsBackAsTheWriterSays) {
  // The 40-sector cases have room for all 30 records, the ring cases overwrite old ones, and the
  // last offers far more records than its sectors hold so that it ends in a refusal.
  struct Case {
    const char* name;
    uint32_t sectors;
    bool ring;
    bool sync_every_record;
    size_t records;
    size_t comment;
  } cases[] = {
      {"straight", 40, false, false, 30, 0},        {"straight, logger writes", 40, false, true, 30, 600},
      {"ring wraps thrice", 12, true, true, 90, 0}, {"ring, explicit writes", 9, true, false, 70, 10},
      {"stop at the end", 8, false, true, 400, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The image is two sectors larger than the plan: the wrap and the full limit must follow N
    // from the master sector, not the size of the sink.
    MemorySink card(c.sectors + 2, 0x00);
    CardPlan plan = small_card(c.sectors, c.ring);
    plan.comment.assign(c.comment, 'c');
    ASSERT_TRUE(prepare_card(card, plan));
    CardWriter writer(card);
    ASSERT_TRUE(writer.open());
    writer.set_sync_every_record(c.sync_every_record);
    // Seeding with the sector count gives both 40-sector cases the same lengths.
    Lengths lengths{c.sectors};
    for (size_t i = 0; i < c.records; ++i) {
      const bool ctrl = i % 7 == 3;
      const bool ok =
          ctrl ? writer.append_error(uint8_t(i)) : writer.append_data(bytes_of(uint32_t(i), lengths.next(500)));
      // Only a full card may end the run early; a refusal for another reason fails the test.
      if (!ok) {
        ASSERT_TRUE(writer.full()) << writer.error();
        break;
      }
      // Without syncing after every record, this is how a partly filled sector reaches the card
      // between sector changes.
      if (i % 5 == 4 && !c.sync_every_record) {
        ASSERT_TRUE(writer.write_alternate());
      }
      // Decoding after every record also covers moments when the newest record is only in memory;
      // readable() must then leave it out.
      const Decoded d = decode(card);
      ASSERT_EQ(d.error, "") << i;
      ASSERT_EQ(d.records, strip(writer.readable())) << i;
    }
    ASSERT_TRUE(writer.finish());
    const Decoded d = decode(card);
    EXPECT_EQ(d.records, strip(writer.readable()));
    if (c.ring) {
      // With N = 12 and F = 2, records whose head sequence is below the newest sequence minus 8
      // are gone: ten data sectors, less the newest and its alternate place.
      EXPECT_GT(writer.first_readable(), 0u);  // the oldest records are gone
      bool crossed_wrap = false;               // a fragment from N-1 continued in F
      // Sector numbers fall at the wrap while sequence numbers go on rising, so places are
      // compared: for N = 12 and F = 2, a head in 11 and an end in 2.
      for (const RecordedRecord& r : writer.recorded())
        crossed_wrap |= r.head_sector == c.sectors - 1 && r.end_sector == writer.first_data();
      EXPECT_TRUE(crossed_wrap);
      EXPECT_EQ(writer.readable().size(), writer.recorded().size() - writer.first_readable());
    } else {
      EXPECT_EQ(d.records, strip(writer.recorded()));
    }
    if (!c.ring && c.records == 400) {
      EXPECT_TRUE(writer.full());
      EXPECT_EQ(writer.newest_sector(), c.sectors - 2);  // N-1 stays the alternate place
      // The full state sticks after the first refusal, so even one byte is refused whether or not
      // it would fit.
      EXPECT_FALSE(writer.append_data(std::string_view("x")));
    }
  }
}

TEST(CardWriter, AlternateCopyWithMoreOrFewerBytes) {
  for (bool more : {true, false}) {
    SCOPED_TRACE(more ? "more" : "fewer");
    MemorySink card(20);
    ASSERT_TRUE(prepare_card(card, small_card(20, true)));
    CardWriter writer(card);
    ASSERT_TRUE(writer.open());
    // From offset 4, 495 bytes fit in sector 2 and 5 continue in sector 3, so the next slot there
    // is at 8.
    ASSERT_TRUE(writer.append_data(bytes_of(1, 600 - 100)));
    ASSERT_TRUE(writer.append_data(bytes_of(2, 30)));  // in sector 3
    ASSERT_EQ(writer.newest_sector(), 3u);
    // The 30-byte record brings the fill to 42 and the 40-byte one to 86. Either the alternate
    // copy holds 86 against 42 in the own place, or the reverse; the reader must pick the fuller
    // one, so all four records come back both ways.
    if (more) {
      ASSERT_TRUE(writer.write_newest());
      ASSERT_TRUE(writer.append_data(bytes_of(3, 40)));
      ASSERT_TRUE(writer.write_alternate());
    } else {
      ASSERT_TRUE(writer.write_alternate());
      ASSERT_TRUE(writer.append_data(bytes_of(3, 40)));
      ASSERT_TRUE(writer.write_newest());
    }
    const uint8_t* alternate = card.sector(4);
    EXPECT_EQ(get_u32(alternate + 4), 3u | kAlternateCopyBit);
    EXPECT_EQ(sector_checksum(alternate), 0);
    const Decoded d = decode(card);
    EXPECT_EQ(d.alternate_selected, more);
    EXPECT_EQ(d.records.size(), 4u);
    EXPECT_EQ(d.records, strip(writer.readable()));
  }
}

// Records that were placed but not yet written are not readable; a reading
// sees the newest sector's state that reached the card.
TEST(CardWriter, UnwrittenStateIsNotReadable) {
  MemorySink card(20);
  ASSERT_TRUE(prepare_card(card, small_card(20, false)));
  CardWriter writer(card);
  ASSERT_TRUE(writer.open());
  // The record ends at offset 10, but the own place was last written with fill 4, so readable()
  // drops it until sync() puts a copy with fill 10 on the card.
  ASSERT_TRUE(writer.append_data(std::string_view("abc")));
  EXPECT_EQ(writer.readable().size(), 1u);  // only init is on the card
  EXPECT_EQ(decode(card).records, strip(writer.readable()));
  ASSERT_TRUE(writer.sync());  // alternate copy first
  EXPECT_EQ(writer.readable().size(), 2u);
  EXPECT_EQ(decode(card).records, strip(writer.readable()));
}

TEST(CardWriter, RefusesBadRecordsAndRecordedCards) {
  MemorySink card(20);
  ASSERT_TRUE(prepare_card(card, small_card(20, false)));
  CardWriter writer(card);
  ASSERT_TRUE(writer.open());
  std::vector<uint8_t> big(501);
  EXPECT_FALSE(writer.append(kRecordData, big.data(), big.size()));
  EXPECT_FALSE(writer.append(kRecordContinuation, big.data(), 1));
  EXPECT_FALSE(writer.append(kRecordFree, big.data(), 1));
  // These refusals come before anything is placed, so they neither mark the card full nor add to
  // recorded().
  EXPECT_FALSE(writer.full());
  EXPECT_EQ(writer.recorded().size(), 1u);
  // From offset 4 this record runs past the end of F, which is how open() recognises a recording
  // below.
  ASSERT_TRUE(writer.append_data(bytes_of(0, 500)));
  ASSERT_TRUE(writer.finish());

  CardWriter again(card);
  EXPECT_FALSE(again.open());
  EXPECT_EQ(again.error(), "card already holds a recording");
  MemorySink blank(20);
  CardWriter none(blank);
  EXPECT_FALSE(none.open());
}

TEST(CardDamage, EachFaultAsAReaderMeetsIt) {
  MemorySink card(20);
  ASSERT_TRUE(prepare_card(card, small_card(20, false)));
  CardWriter writer(card);
  ASSERT_TRUE(writer.open());
  // The six records cross from sector to sector and end in sector 5, so sectors 2 to 5 hold
  // recorded data and each can take a different fault.
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(writer.append_data(bytes_of(i, 300)));
  ASSERT_TRUE(writer.finish());

  ASSERT_TRUE(damage_checksum(card, 3));
  EXPECT_NE(sector_checksum(card.sector(3)), 0);
  EXPECT_EQ(get_u32(card.sector(3)), 0x600DCAFEu);

  // The checksum is valid again afterwards, so only the comparison of master numbers can reject
  // this sector.
  ASSERT_TRUE(damage_master_number(card, 4, 0x12345678));
  EXPECT_EQ(sector_checksum(card.sector(4)), 0);
  EXPECT_EQ(get_u32(card.sector(4)), 0x12345678u);

  // Offset 4 is the first slot after the init record. Its length becomes 501, one above the
  // largest allowed, under a valid checksum, so the fault shows only when the slots are walked.
  ASSERT_TRUE(damage_record_length(card, 2, 4));
  EXPECT_EQ(sector_checksum(card.sector(2)), 0);
  EXPECT_EQ(get_u16(card.sector(2) + kRecordAreaOffset + 4), 501);
  EXPECT_FALSE(damage_record_length(card, 2, 500));

  uint8_t buffer[kSectorSize];
  make_unreadable(card, 5);
  EXPECT_FALSE(card.read(5, buffer));
  EXPECT_TRUE(card.read(6, buffer));
  // Sectors run from 0 to 19, so 20 lies outside the image.
  EXPECT_FALSE(card.read(20, buffer));
  ASSERT_TRUE(erase_sector(card, 6));
  // The sum is not zero, so an erased sector is rejected instead of passing for an empty data
  // sector.
  EXPECT_EQ(sector_checksum(card.sector(6)), 0xFF00);
}

}  // namespace
}  // namespace cardwriter
