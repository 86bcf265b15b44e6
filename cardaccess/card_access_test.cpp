/*
 * Checks the front end's dispatch, capacity rules, text formatting and card lifetime. The pure
 * functions run over case tables; the other tests work inside an OperationScope, most of them with
 * a log in a scratch folder, and those that open a card use an image file. Messages are compared
 * only after the inner block has ended the operation, since the expected lists include the "close
 * logfile" line. Tests that run several operations remove the log after each one, so that every
 * comparison covers a single run.
 */
#include "cardaccess/card_access.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cardaccess/card_access_testing.h"
#include "cardaccess/kor_protocol.h"
#include "runtime/log.h"
#include "runtime/operation.h"
#include "runtime/options.h"

using ::testing::ElementsAre;

namespace {

// The prefixes are compared first, then a two-character value ending in a colon overrides the
// result. That test does not look at the first character, so "*:" counts as a drive, while "***"
// is one short of the logger's prefix.
TEST(BackendIndexFor, FollowsTheShapeOfTheDriverValue) {
  struct Case {
    const char* driver;
    BackendIndex index;
  };
  // clang-format off
  const Case cases[] = {
      {"\\\\.\\pellix97", kBackendPcCard},
      {"\\\\.\\", kBackendPcCard},
      {"\\\\.x", kBackendImageFile},  // the fourth character must be a backslash
      {"****CARDHOST", kBackendLogger},
      {"****", kBackendLogger},
      {"****anything", kBackendLogger},
      {"***", kBackendImageFile},
      {"card.img", kBackendImageFile},
      {"", kBackendImageFile},
      {"X:\\", kBackendImageFile},  // three characters: a path, not a drive
      {"X:", kBackendRemovable},
      {"b:", kBackendRemovable},
      {"*:", kBackendRemovable},
      {":X", kBackendImageFile},
      {"X;", kBackendImageFile},
  };
  // clang-format on
  for (const Case& c : cases) {
    EXPECT_EQ(backend_index_for(c.driver), c.index) << "driver=" << c.driver;
  }
  // A null driver is treated as the empty string and so ends at the image file.
  EXPECT_EQ(backend_index_for(nullptr), kBackendImageFile);
}

// One operation with a log in a scratch folder.
class CardAccess : public ::testing::Test {
 protected:
  std::vector<std::string> messages() const { return log_messages(log_path); }

  // Must stay above log_path: members are initialized in order of declaration, and log_path is
  // built from dir.
  ScratchDir dir;
  std::string log_path = dir.file("run.log");
};

TEST_F(CardAccess, CapacityReportLogsAndAppliesCardsize) {
  struct Case {
    uint32_t cardsize;
    uint32_t capacity;  // after the report
    bool used_line;
  };
  // The limits are strict on both sides: 2 is ignored and 3 is the first value that applies, 62719
  // still lowers the capacity, and 62720 equals it and adds no line.
  const Case cases[] = {
      {0, 62720, false},  {1, 62720, false},    {2, 62720, false},     {3, 3, true},
      {1000, 1000, true}, {62719, 62719, true}, {62720, 62720, false}, {70000, 62720, false},
  };
  for (const Case& c : cases) {
    {
      OperationScope operation;
      ASSERT_TRUE(log_open(log_path.c_str()));
      tool_options().cardsize = c.cardsize;
      // No card is opened: the report works on the stored number alone. It is set inside the
      // operation because each operation starts with capacity 0.
      set_card_capacity(62720);
      capacity_report();
      EXPECT_EQ(card_capacity(), c.capacity) << "cardsize " << c.cardsize;
    }
    // 2048 sectors make one MB, so 62720 / 2048 = 30.625, printed as 30.6. This line shows the
    // full capacity even when cardsize lowers it afterwards.
    std::vector<std::string> expected = {"open logfile", "capacity 62720 sectors (approx. 30.6 MB)"};
    if (c.used_line) expected.push_back("used capacity " + std::to_string(c.capacity) + " sectors");
    expected.push_back("close logfile");
    EXPECT_EQ(messages(), expected) << "cardsize " << c.cardsize;
    unlink(log_path.c_str());
  }
}

TEST_F(CardAccess, CapacityReportPrintsThirtyTwoBitValues) {
  {
    OperationScope operation;
    ASSERT_TRUE(log_open(log_path.c_str()));
    // A signed conversion would print -1 here. The size is 2097151.9995 MB, which rounds to
    // 2097152.0.
    set_card_capacity(0xFFFFFFFFu);
    capacity_report();
  }
  EXPECT_THAT(messages(),
              ElementsAre("open logfile", "capacity 4294967295 sectors (approx. 2097152.0 MB)", "close logfile"));
}

TEST(CapacityOfBytes, WholeSectorsCutToThirtyTwoBits) {
  struct Case {
    uint64_t bytes;
    uint32_t sectors;
  };
  // The division comes before the cut to 32 bits. 0x100000000 * 512 bytes are 0x100000000 sectors,
  // which a bare cast would turn into 0 instead of the largest number.
  const Case cases[] = {
      {0, 0},
      {511, 0},
      {512, 1},
      {1000, 1},
      {0xFFFFFFFFull * 512, 0xFFFFFFFFu},
      {0xFFFFFFFFull * 512 + 511, 0xFFFFFFFFu},
      {0x100000000ull * 512, 0xFFFFFFFFu},  // one sector more than a number can name
      {~0ull, 0xFFFFFFFFu},
  };
  for (const Case& c : cases) EXPECT_EQ(capacity_of_bytes(c.bytes), c.sectors) << c.bytes;
}

// Puts `text` into `words` words from `first` as an ATA string: padded with
// blanks, the first character of each pair in the high byte.
void put_ata(uint8_t* identify, int first, int words, const std::string& text) {
  std::string padded = text;
  // Pads a short text and cuts a long one to the field, so the loop never reads past its end.
  // "odd" in two words is stored as the bytes 'd', 'o', ' ', 'd'.
  padded.resize(2 * words, ' ');
  for (int i = 0; i < words; ++i) {
    identify[2 * (first + i)] = static_cast<uint8_t>(padded[2 * i + 1]);
    identify[2 * (first + i) + 1] = static_cast<uint8_t>(padded[2 * i]);
  }
}

TEST_F(CardAccess, IdentityLineUnswapsAndTrimsTheStrings) {
  struct Case {
    std::string model, firmware, serial, line;
  };
  // The blank row leaves just the two spaces of the format before "(#)". The row of 40, 8 and 20
  // characters fills each field completely, so the terminator needs a byte beyond the field's
  // width. In "A B" the inner blank survives, as only the ends are trimmed.
  const Case cases[] = {
      {"  SanDisk SDP3B-64", "Vdd 1.0", "   1234567", "SanDisk SDP3B-64 Vdd 1.0 (#1234567)"},
      {"", "", "", "  (#)"},  // fields of blanks only
      {std::string(40, 'M'), "ABCDEFGH", std::string(20, 'S'),
       std::string(40, 'M') + " ABCDEFGH (#" + std::string(20, 'S') + ")"},
      {"A B", " x ", "odd", "A B x (#odd)"},
  };
  for (const Case& c : cases) {
    uint8_t identify[512];
    // 0x55 is the letter U, so text taken from outside the three fields would show up in the
    // logged line.
    memset(identify, 0x55, sizeof identify);
    put_ata(identify, 27, 20, c.model);
    put_ata(identify, 23, 4, c.firmware);
    put_ata(identify, 10, 10, c.serial);
    {
      OperationScope operation;
      ASSERT_TRUE(log_open(log_path.c_str()));
      card_identity_line(identify);
    }
    EXPECT_THAT(messages(), ElementsAre("open logfile", c.line, "close logfile"));
    unlink(log_path.c_str());
  }
}

TEST(ErrorCodeText, NamesTheTableAndFormatsOtherCodes) {
  struct Case {
    uint32_t code;
    const char* text;
  };
  // The codes are written as numbers, not as the KOR_ERR_ constants, so a changed constant fails
  // here. The last three are not in the table and check the eight-digit, zero-padded form.
  const Case cases[] = {
      {0, ""},
      {0xC000000D, "KOR_ERR_PARAMETER"},
      {0xC000000E, "KOR_ERR_NO_DEVICE"},
      {0xC0000010, "KOR_ERR_BAD_REQUEST"},
      {0xC0000015, "KOR_ERR_BAD_SECTOR"},
      {0xC0000017, "KOR_ERR_NO_MEMORY"},
      {0xC00000A2, "KOR_ERR_PROTECTED"},
      {0xC00000A3, "KOR_ERR_NOT_READY"},
      {0xC000016A, "KOR_ERR_MEDIA_ACCESS"},
      {0xE0000100, "KOR_ERR_READ_FAULT"},
      {0xE0000101, "KOR_ERR_WRITE_FAULT"},
      {0xE0000102, "KOR_ERR_GENERAL"},
      {0xC0000022, "API result C0000022"},
      {0x0000001F, "API result 0000001F"},
      {0xFFFFFFFF, "API result FFFFFFFF"},
  };
  for (const Case& c : cases) {
    char text[64];
    error_code_text(c.code, text, sizeof text);
    EXPECT_STREQ(text, c.text);
  }
  // Five bytes hold four characters and the terminator: a longer name is cut, not written past the
  // end.
  char small[5];
  error_code_text(KOR_ERR_GENERAL, small, sizeof small);
  EXPECT_STREQ(small, "KOR_");
}

TEST_F(CardAccess, ErrorCodeReportGivesOneErrorExceptForSuccess) {
  {
    OperationScope operation;
    ASSERT_TRUE(log_open(log_path.c_str()));
    // Success must leave no trace, so the expected log has two errors for three calls.
    error_code_report(0);
    error_code_report(KOR_ERR_NOT_READY);
    error_code_report(0xC0000022);
  }
  EXPECT_THAT(messages(),
              ElementsAre("open logfile", "ERROR: KOR_ERR_NOT_READY", "ERROR: API result C0000022", "close logfile"));
}

TEST_F(CardAccess, OpenLogsTheDriverAndTheOperationEndClosesTheCard) {
  const std::string image = dir.file("card.img");
  write_pattern_image(image, 64 * 512);
  // Counted before the first open and compared after each operation, so a descriptor left open by
  // the card or the log shows.
  const int descriptors = open_descriptor_count();
  for (int run = 0; run < 2; ++run) {  // a second operation opens the card again
    {
      OperationScope operation;
      ASSERT_TRUE(log_open(log_path.c_str()));
      set_driver(image);
      ASSERT_TRUE(card_open());
      EXPECT_EQ(card_capacity(), 64u);
      uint8_t buffer[512];
      // 63 is the last of the 64 sectors. Its pattern carries its own number, so a wrong offset
      // would not match.
      ASSERT_TRUE(sector_read(buffer, 63));
      EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 512), pattern_sector(63));
    }
    // Nobody called card_close() here: card_open() arranged it for the end of the operation, and
    // closing sets the capacity to 0.
    EXPECT_EQ(card_capacity(), 0u);
    uint8_t buffer[512];
    // Refused by the front end before any back end is called, so the uninitialized buffer is
    // neither filled nor read.
    EXPECT_FALSE(sector_read(buffer, 0));  // nothing is open any more
    EXPECT_FALSE(sector_write(buffer, 0));
    EXPECT_EQ(open_descriptor_count(), descriptors);
    EXPECT_THAT(messages(), ElementsAre("open logfile", "open card driver " + image, "close logfile"));
    unlink(log_path.c_str());
  }
}

TEST_F(CardAccess, CloseRunsOnceEvenWhenCalledEarly) {
  const std::string image = dir.file("card.img");
  write_pattern_image(image, 8 * 512);
  {
    OperationScope operation;
    ASSERT_TRUE(log_open(log_path.c_str()));
    set_driver(image);
    ASSERT_TRUE(card_open());
    EXPECT_TRUE(card_close());
    // The open flag is already down, so this returns true without reaching the back end. The end
    // of the operation calls card_close() once more, and the log must still show no error.
    EXPECT_TRUE(card_close());  // nothing left to close
    uint8_t buffer[512];
    EXPECT_FALSE(sector_read(buffer, 0));
  }
  EXPECT_THAT(messages(), ElementsAre("open logfile", "open card driver " + image, "close logfile"));
}

TEST_F(CardAccess, FailedOpenReportsTheDriverOnly) {
  const std::string missing = dir.file("missing.img");
  {
    OperationScope operation;
    ASSERT_TRUE(log_open(log_path.c_str()));
    set_driver(missing);
    EXPECT_FALSE(card_open());
    EXPECT_EQ(card_capacity(), 0u);
    uint8_t buffer[512];
    EXPECT_FALSE(sector_read(buffer, 0));
  }
  // The first error is card_open()'s own, the second gives the system's reason for the same
  // driver. The "open card driver" line is missing because it is logged only after a successful
  // open.
  EXPECT_THAT(messages(), ElementsAre("open logfile", "ERROR: opening PC Card on " + missing,
                                      "ERROR: " + missing + ": No such file or directory", "close logfile"));
}

TEST_F(CardAccess, ImagePathThatLooksLikeADriveRootIsAFile) {
  ScratchDir cwd_dir;
  char previous[4096];
  // The name under test is relative, so the test moves into a scratch folder and has to return to
  // the former one before that folder is removed.
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(cwd_dir.path().c_str()), 0);
  write_pattern_image("X:\\", 4 * 512);  // on Linux "X:\" is an ordinary file name
  // The results are kept and checked only after the change back, so a failed check cannot leave
  // later tests in the wrong folder.
  bool opened = false;
  uint32_t capacity = 0;
  {
    OperationScope operation;
    set_driver("X:\\");
    opened = card_open();
    capacity = card_capacity();
  }
  ASSERT_EQ(chdir(previous), 0);
  EXPECT_TRUE(opened);
  EXPECT_EQ(capacity, 4u);
}

}  // namespace
