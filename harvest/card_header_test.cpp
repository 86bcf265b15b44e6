/*
 * Builds card images in memory, damages chosen bytes, and checks what the header check, the
 * checked sector read, the comment reader and the output files make of them. A reading test lays
 * out a card, seals the sectors whose checksum should hold, saves the image and only then opens
 * it. The port is created before the reading, so its error list also covers what opening the card
 * reports. Results are taken from the shared record buffer and card header, which the next reading
 * step overwrites.
 */
#include "harvest/card_header.h"

#include <gtest/gtest.h>

#include "harvest/card_comment.h"
#include "harvest/harvest_steps.h"
#include "harvest/harvest_testing.h"
#include "harvest/output_file.h"
#include "harvest/record_buffer.h"

using namespace harvest_testing;

namespace {

// Takes the text by its stored length, with no reliance on a terminating zero. It shows whatever
// step filled the shared record buffer last, so call it straight after the step under test.
std::string record_text() {
  const RecordBuffer& r = record_buffer();
  return std::string(reinterpret_cast<const char*>(r.data), r.length);
}

TEST(CardHeader, AcceptsReservedSectorByItsFirstFourBytesAndSetsTheLayout) {
  TestCard card(1000, 3, true);
  // The header check compares just the first four bytes with FFFFFFFF, so junk from byte 4 on must
  // not matter.
  memset(card.sector(0) + 4, 0x12, kSectorSize - 4);
  card.save();
  TestPort port;
  Reading reading;
  ASSERT_TRUE(reading.open(card));
  EXPECT_EQ(card_header().master_number, TestCard::kMaster);
  EXPECT_EQ(card_header().first_data, 3u);
  EXPECT_EQ(card_header().last_sector, 999u);
  EXPECT_TRUE(card_header().overwrite);
  EXPECT_TRUE(port.errors.empty());
}

// The master sector is read again while its word sum is wrong (a damaged
// transfer), but a card whose master sector never sums to 0 is still read.
TEST(CardHeader, MasterSectorWithWrongSumIsStillAccepted) {
  TestCard card(1000, 3, true);
  // The sector is not sealed again, so its sum is wrong on all three attempts. That retry loop
  // reports nothing, which is why the error list must stay empty.
  card.sector(1)[200] ^= 0x5A;  // in the zero area: the layout fields stay
  card.save();
  TestPort port;
  Reading reading;
  ASSERT_TRUE(reading.open(card));
  EXPECT_EQ(card_header().first_data, 3u);
  EXPECT_EQ(card_header().last_sector, 999u);
  EXPECT_TRUE(port.errors.empty());
}

TEST(CardHeader, RejectsBadReservedOrMasterSector) {
  struct Case {
    size_t sector_offset;  // byte to spoil: sector 0 byte 3, or a signature byte
    const char* message;
  } cases[] = {
      {3, "invalid format (reserved sector)"},
      {kSectorSize + kMasterSignatureOffset + 17, "invalid format (master sector)"},  // the space
      {kSectorSize + kMasterSignatureOffset + 18, "invalid format (master sector)"},  // the zero
  };
  for (const Case& c : cases) {
    // A card too small for a layout without a comment gets no "invalid format" message from the
    // header check, so the image needs enough sectors for the expected text to appear.
    TestCard card(100);
    card.bytes[c.sector_offset] ^= 0x01;
    card.save();
    TestPort port;
    Reading reading;
    EXPECT_FALSE(reading.open(card));
    EXPECT_EQ(port.errors, std::vector<std::string>{c.message});
  }
}

TEST(CardHeader, OptionTextRestatesTheParameters) {
  TestCard card(1000, 2, true);
  uint8_t* m = card.sector(1);
  put_u16(m + kParamsFlagsOffset, 3);
  put_u32(m + kParamsBaudOffset, 115200);
  put_u16(m + kParamsParameterOffset, 0x1023);  // 7O1
  m[kParamsProtocolOffset] = 128;
  put_u16(m + kParamsTimeoutOffset, 250);
  card.seal(1);
  card.save();
  TestPort port;
  Reading reading;
  ASSERT_TRUE(reading.open(card));

  // The read date goes through localtime_r(), so a fixed zone is needed for a fixed expected text.
  // Opening the card has already built an option text with the current time; the explicit call
  // below replaces it.
  setenv("TZ", "UTC", 1);
  tzset();
  build_option_text(read_master_sector(card.sector(1)), 1733407389);  // Thu Dec 05 14:03:09 2024 UTC
  EXPECT_EQ(record_buffer().type, 1);
  EXPECT_EQ(record_text(),
            "# option file created by HARVEST\n"
            "# read date: Thu Dec 05 14:03:09 2024\n"
            "# master number: 4A3B2C1D\n"
            "\n"
            "cardsize=1000\n"
            "baudrate=115200\n"
            "parameter=7O1\n"
            "protocol=0xBD4BA208\n"
            "timeout=250\n"
            "memoryfull=overwrite_old\n"
            "rtscontrol=outofmemory\n"
            "\n");

  // Unknown parameter code and protocol number; byte 53 spoils the number.
  put_u16(m + kParamsFlagsOffset, 0);
  // These edits come after save() and are not sealed. That is enough here, because the text is
  // built from the sector in memory and neither the saved image nor the checksum is consulted.
  put_u16(m + kParamsParameterOffset, 0x7777);
  m[kParamsProtocolOffset] = 1;
  m[kParamsProtocolOffset + 1] = 1;
  build_option_text(read_master_sector(m), 1733407389);
  std::string text = record_text();
  EXPECT_NE(text.find("parameter=???\nprotocol=0x00000000\n"), std::string::npos) << text;
  EXPECT_NE(text.find("memoryfull=stop_logger\nrtscontrol=recording\n"), std::string::npos) << text;
}

TEST(CardHeader, CheckedReadRetriesThreeTimesAndHonoursErrorignore) {
  // The master sector announces 10 sectors, but the image holds 9. Sector 9 is therefore in range
  // and fails as a read error three times, while sector 10 is refused once without a read.
  TestCard card(10, 2, false, 9);  // sector 9 lies past the image's end
  card.records(2, 2, {{4, {1}}});
  card.records(3, 3, {{3, {'x'}}});
  card.sector(3)[100] ^= 0x40;  // checksum failure
  card.records(4, 4, {{3, {'y'}}});
  // Shows that errorignore forgives the checksum but not the master number: each of the three
  // attempts gives both reports, six in all, and the sector is still refused.
  put_u32(card.sector(4), 0x1111);  // foreign master, checksum wrong too
  card.records(5, 5, {});
  put_u32(card.sector(5), 0x2222);
  card.seal(5);  // foreign master, intact
  card.save();

  struct Case {
    uint32_t sector;
    bool errorignore;
    bool ok;
    std::vector<std::string> errors;
  } cases[] = {
      {2, false, true, {}},
      {3,
       false,
       false,
       {"checksum failure at sector 3", "checksum failure at sector 3", "checksum failure at sector 3"}},
      {3, true, true, {"checksum failure at sector 3, error ignored"}},
      {4,
       true,
       false,
       {"checksum failure at sector 4, error ignored", "master number mismatch at sector 4",
        "checksum failure at sector 4, error ignored", "master number mismatch at sector 4",
        "checksum failure at sector 4, error ignored", "master number mismatch at sector 4"}},
      {5,
       false,
       false,
       {"master number mismatch at sector 5", "master number mismatch at sector 5",
        "master number mismatch at sector 5"}},
      {9, false, false, {"read error at sector 9", "read error at sector 9", "read error at sector 9"}},
      {10, false, false, {"sector 10 out of range (max. 9)"}},
  };
  for (const Case& c : cases) {
    TestPort port;
    Reading reading;
    Reading::set("errorignore", c.errorignore ? "1" : "0");
    ASSERT_TRUE(reading.open(card));
    uint8_t buffer[kSectorSize];
    EXPECT_EQ(read_checked_sector(c.sector, buffer), c.ok) << c.sector;
    // Comparing the whole list pins the number of attempts as well as the wording; one retry more
    // or less fails the test.
    EXPECT_EQ(port.errors, c.errors) << c.sector;
  }
}

// Writes a comment chain as the preparation does.
void put_comment(TestCard& card, const std::string& comment) {
  size_t done = 0;
  uint32_t n = 2;
  // The body runs at least once, so an empty comment would still get a first sector with 0 bytes
  // remaining.
  do {
    uint8_t* s = card.data_sector(n, n);
    size_t remaining = comment.size() - done;
    // The head counts the bytes still to come, this sector's included. For 700 bytes, sector 2
    // says 700 and carries 499, then sector 3 says 201, which fits, and the reader stops there.
    write_comment_head(s, {uint16_t(remaining), comment_sector_type(n)});
    size_t take = remaining < kCommentTextMax ? remaining : kCommentTextMax;
    memcpy(s + kCommentTextOffset, comment.data() + done, take);
    done += take;
    card.seal(n);
    ++n;
  } while (done < comment.size());
}

TEST(CardComment, CollectsChainsOfEveryLength) {
  // One byte, exactly one full sector, one byte spilling into a second sector, and the largest
  // length a 16-bit field can hold, which takes 132 sectors.
  for (size_t length : {size_t(1), size_t(499), size_t(500), size_t(65535)}) {
    std::string comment;
    // The pattern repeats every 53 characters and 499 is not a multiple of 53, so neighbouring
    // sectors differ and a repeated or swapped one changes the text.
    for (size_t i = 0; i < length; ++i) comment += char('A' + (i * 7) % 53);
    TestCard card(200, 2 + uint32_t((length + 498) / 499));
    put_comment(card, comment);
    card.save();
    TestPort port;
    Reading reading;
    ASSERT_TRUE(reading.open(card));
    ASSERT_TRUE(read_card_comment()) << length;
    EXPECT_EQ(record_buffer().type, 2);
    EXPECT_EQ(record_text(), comment) << length;
    EXPECT_TRUE(port.errors.empty());
  }
}

TEST(CardComment, NoCommentWhenSectorTwoIsData) {
  TestCard card(100);
  card.records(2, 2, {{4, {1}}});
  card.save();
  TestPort port;
  Reading reading;
  Reading::set("commentoutput", card.dir + "/comment.txt");
  ASSERT_TRUE(reading.open(card));
  // A missing comment counts as success with length 0: the output file is still created, empty,
  // and logged.
  ASSERT_TRUE(write_comment_output());
  EXPECT_EQ(record_buffer().length, 0);
  EXPECT_TRUE(std::filesystem::exists(card.dir + "/comment.txt"));
  EXPECT_EQ(read_file(card.dir + "/comment.txt"), "");
  EXPECT_EQ(reading.log().back(), "comment record (0 bytes) written to " + card.dir + "/comment.txt");
}

TEST(CardComment, BrokenChainsFail) {
  // A follow-up sector of another type; a checksum failure in the chain; a
  // chain that never ends within the record buffer.
  TestCard broken(200, 4);
  put_comment(broken, std::string(700, 'c'));
  broken.sector(3)[kCommentTypeOffset] = 3;
  // Sealed again so that the sector passes the checksum and the type check is what fails.
  broken.seal(3);
  broken.save();

  TestCard damaged(200, 4);
  put_comment(damaged, std::string(700, 'c'));
  // Left unsealed, so the checked read gives up after three reports and the comment reader adds
  // its own message.
  damaged.sector(3)[200] ^= 1;
  damaged.save();

  TestCard endless(300, 200);
  // Every head claims 60000 bytes remaining, so none ends the chain. The 198 sectors could supply
  // 98802 bytes, so the buffer bound is reached before the comment sectors run out.
  for (uint32_t n = 2; n < 200; ++n) {
    uint8_t* s = endless.data_sector(n, n);
    write_comment_head(s, {60000, comment_sector_type(n)});
    endless.seal(n);
  }
  endless.save();

  struct Case {
    const TestCard* card;
    std::vector<std::string> errors;
  } cases[] = {
      {&broken, {"unexpected end of comment"}},
      {&damaged,
       {"checksum failure at sector 3", "checksum failure at sector 3", "checksum failure at sector 3",
        "reading comment sector"}},
      {&endless, {"comment too long"}},
  };
  for (const Case& c : cases) {
    TestPort port;
    Reading reading;
    ASSERT_TRUE(reading.open(*c.card));
    EXPECT_FALSE(read_card_comment());
    EXPECT_EQ(port.errors, c.errors);
    EXPECT_LE(record_buffer().length, kRecordDataMax);
  }
}

TEST(OptionOutput, WritesTheTextAndLogsIt) {
  TestCard card(100);
  card.save();
  TestPort port;
  Reading reading;
  std::string out = card.dir + "/options.ini";
  Reading::set("optionoutput", out);
  ASSERT_TRUE(reading.open(card, false));
  ASSERT_TRUE(write_option_output());
  std::string text = read_file(out);
  // The date is the time of the run, so the comparison stops just before it; rfind() from position
  // 0 tests for a prefix.
  EXPECT_EQ(text.rfind("# option file created by HARVEST\n# read date: ", 0), 0u) << text;
  EXPECT_NE(text.find("\ncardsize=100\nbaudrate=9600\nparameter=8N1\n"), std::string::npos) << text;
  EXPECT_EQ(text.find('\r'), std::string::npos);
  EXPECT_EQ(reading.log().back(), "master record (0x4A3B2C1D) written to " + out);
}

// With prompt 1, keys other than y and n are passed over, and running out of keys counts as no.
// Prompts 0 and 2 overwrite without asking. A refusal must leave the old content, while consent
// empties the file even though nothing is written.
TEST(OutputFile, OverwriteQuestion) {
  struct Case {
    const char* prompt;
    std::deque<int> keys;
    bool created;
    std::string plain;
    std::vector<std::string> errors;
  } cases[] = {
      {"1", {'x', 'n'}, false, "WARNING: file %s exists. Overwrite (y/n)? N\n", {"user abort"}},
      {"1", {'q', 'y'}, true, "WARNING: file %s exists. Overwrite (y/n)? Y\n", {}},
      {"1", {}, false, "WARNING: file %s exists. Overwrite (y/n)? N\n", {"user abort"}},  // no keys at all
      {"2", {}, true, "", {}},
      {"0", {}, true, "", {}},
  };
  for (const Case& c : cases) {
    TestCard card(100);
    std::string path = card.dir + "/out.txt";
    std::ofstream(path) << "old";
    TestPort port;
    port.keys = c.keys;
    OperationScope scope;
    Reading::set("prompt", c.prompt);
    OutputStream* file = create_output_file(path.c_str());
    EXPECT_EQ(file != nullptr, c.created) << c.prompt;
    if (file) close_output_file(file);
    std::string plain = c.plain;
    // The path is known only once the card's directory exists, so it is filled in here; cases
    // without a question have no placeholder.
    if (size_t at = plain.find("%s"); at != std::string::npos) plain.replace(at, 2, path);
    EXPECT_EQ(port.plain, plain);
    EXPECT_EQ(port.errors, c.errors);
    EXPECT_EQ(read_file(path), c.created ? "" : "old");
  }
}

TEST(OutputFile, CreationAndWriteFailuresAreReported) {
  TestCard card(100);
  card.save();
  {
    TestPort port;
    Reading reading;
    Reading::set("optionoutput", card.dir + "/missing/options.ini");
    ASSERT_TRUE(reading.open(card, false));
    EXPECT_FALSE(write_option_output());
    const std::string path = card.dir + "/missing/options.ini";
    EXPECT_EQ(port.errors,
              (std::vector<std::string>{"creating output file " + path, path + ": No such file or directory"}));
  }
  {
    // A full disk shows when the buffered text goes out.
    TestPort port;
    Reading reading;
    Reading::set("optionoutput", "/dev/full");
    // /dev/full already exists, so the overwrite question is turned off; unanswered, it would end
    // in "user abort" before any write.
    Reading::set("prompt", "0");
    ASSERT_TRUE(reading.open(card, false));
    EXPECT_FALSE(write_option_output());
    EXPECT_EQ(port.errors,
              (std::vector<std::string>{"writing option file /dev/full", "/dev/full: No space left on device"}));
  }
}

}  // namespace
