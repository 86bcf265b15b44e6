/*
 * Runs whole card preparations on image files in a temporary directory and compares the bytes left
 * behind, or the messages given, with values written out as numbers such as 36 or 499. open_card
 * writes the image, starts an operation and opens the card; options and comment are set after
 * that, because they belong to the running operation. prepare then runs both card steps, and
 * image_after ends the operation before it reads the file back. The fake port gathers error
 * messages across rounds, so loops clear them first. The BuildMasterSector tests need no card and
 * look only at the validated master sector.
 */
#include "primer/card_init.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cardaccess/card_access.h"
#include "cardformat/card_layout.h"
#include "runtime/held_files.h"
#include "runtime/operation.h"
#include "runtime/options.h"
#include "runtime/user_port.h"
#include "runtime/user_port_fake.h"
#include "tests/support/temp_dir.h"

namespace {

// A fixed number in place of the clock's, so the sealed sectors can be compared exactly.
constexpr uint32_t kMaster = 0x4B0F1234u;
// Differs from the wipe byte 0xFF, so wiped and untouched sectors can be told apart, and from
// 0xFA, so a plain image is not taken for one with a partition table.
constexpr uint8_t kOldByte = 0xA5;  // what the card held before

std::string sector_of(const std::string& image, uint32_t n) {
  return image.substr(size_t(n) * kSectorSize, kSectorSize);
}
// The pointer lives no longer than the string. A temporary, as in bytes(sector_of(image, 1)) + 36,
// lasts to the end of its full expression, long enough for the get_u32 around it.
const uint8_t* bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// One operation on a fresh image file, as the preparation runs it.
class CardInitTest : public ::testing::Test {
 protected:
  void SetUp() override { image_ = dir_.file("card.img"); }
  // Ends an operation that the test left running while port_ and dir_ still exist; after
  // image_after it does nothing.
  void TearDown() override { operation_.reset(); }

  // Writes an image of `sectors` sectors of kOldByte (the first sector
  // replaced by `first_sector`), opens it as the card with valid recording
  // options.
  // The two messages of a card without room for the layout.
  std::vector<std::string> too_small(const std::string& usable, int needed) const {
    return {"card is too small", image_ + " has " + usable + ", a card needs at least " + std::to_string(needed)};
  }

  // In a loop, image_after has to come before the next call: make_unique builds the new scope
  // before the assignment destroys an old one. With `cardsize` 0 the whole image is usable; an
  // empty `first_sector` replaces nothing.
  void open_card(uint32_t sectors, const std::string& first_sector = "", uint32_t cardsize = 0) {
    std::string data(size_t(sectors) * kSectorSize, char(kOldByte));
    data.replace(0, first_sector.size(), first_sector);
    write_file(image_, data);
    operation_ = std::make_unique<OperationScope>();
    ToolOptions& options = tool_options();
    snprintf(options.driver, sizeof options.driver, "%s", image_.c_str());
    options.protocol = protocol_code(128);
    options.cardsize = cardsize;
    ASSERT_TRUE(card_open());
    set_master_number(kMaster);
  }

  // Call after open_card, since the path goes into the options of the operation started there.
  void use_comment(const std::string& content) {
    std::string path = dir_.file("comment.txt");
    write_file(path, content);
    snprintf(tool_options().comment, sizeof tool_options().comment, "%s", path.c_str());
  }

  // The && keeps write_card_layout from running, and so from touching the card, when an option is
  // invalid.
  bool prepare() { return build_master_sector() && write_card_layout(); }

  // Reads the image after the operation has closed it.
  std::string image_after() {
    operation_.reset();
    return read_file(image_);
  }

  static void expect_wiped(const std::string& image, uint32_t n) {
    EXPECT_EQ(sector_of(image, n), std::string(kSectorSize, '\xFF')) << "sector " << n;
  }
  static void expect_untouched(const std::string& image, uint32_t n) {
    EXPECT_EQ(sector_of(image, n), std::string(kSectorSize, char(kOldByte))) << "sector " << n;
  }
  // A sector written with a header: our master number, its own number,
  // word sum 0.
  static void expect_sealed(const std::string& image, uint32_t n) {
    std::string s = sector_of(image, n);
    EXPECT_EQ(get_u32(bytes(s)), kMaster) << "sector " << n;
    EXPECT_EQ(get_u32(bytes(s) + 4), n) << "sector " << n;
    EXPECT_EQ(sector_checksum(bytes(s)), 0) << "sector " << n;
  }
  static void expect_first_data_sector(const std::string& image, uint32_t n) {
    expect_sealed(image, n);
    std::string s = sector_of(image, n);
    // Record number 1 as a little-endian word, then kRecordCtrl and kCtrlInit. The length 4 is
    // given because the zero byte would otherwise end the literal.
    EXPECT_EQ(s.substr(10, 4), std::string("\x01\x00\x04\x01", 4));
    EXPECT_EQ(s.substr(14), std::string(kSectorSize - 14, '\xFF'));
  }

  FakeUserPort port_;  // installed for the test's lifetime
  TempDir dir_;
  std::string image_;
  std::unique_ptr<OperationScope> operation_;
};

TEST_F(CardInitTest, MasterSectorHoldsLayoutAndParameters) {
  open_card(1000);
  ToolOptions& options = tool_options();
  options.baudrate = 115200;
  snprintf(options.parameter, sizeof options.parameter, "7o2");
  options.protocol = protocol_code(2);
  options.timeout = 250;
  options.memoryfull = kOverwriteOld;
  options.rtscontrol = kRtsOutOfMemory;
  use_comment("one sector of comment");
  ASSERT_TRUE(prepare());
  EXPECT_TRUE(port_.errors.empty());

  std::string image = image_after();
  std::string m = sector_of(image, 1);
  const uint8_t* p = bytes(m);
  expect_sealed(image, 1);
  EXPECT_EQ(get_u16(p + 10), 499);
  EXPECT_EQ(p[12], 1);
  EXPECT_EQ(m.substr(13, 19), std::string("KOR CARD LAYOUT 1 \0", 19));
  EXPECT_EQ(get_u16(p + 32), 0x0100);
  EXPECT_EQ(get_u16(p + 34), 0x0220);
  // The 21-byte comment takes sector 2 alone, so the first data sector is 2 + 1 = 3.
  EXPECT_EQ(get_u32(p + 36), 3u);
  EXPECT_EQ(get_u32(p + 40), 1000u);
  EXPECT_EQ(get_u16(p + 44), 3);
  EXPECT_EQ(get_u32(p + 46), 115200u);
  EXPECT_EQ(get_u16(p + 50), 0x102B);
  // The plain protocol number, not the code that the option carries.
  EXPECT_EQ(p[52], 2);
  EXPECT_EQ(p[53], 0);
  EXPECT_EQ(get_u16(p + 54), 250);
  EXPECT_EQ(m.substr(56), std::string(456, '\0'));
}

struct OptionCase {
  const char* name;
  const char* value;
  bool valid;
  const char* message;  // for invalid values
};

// The limits are spelled out here, so a change to the constants in card_init.cpp fails these tests
// until the texts agree.
const char kBaudMessage[] = "\"baudrate\" must be zero or between 600 and 500000";
const char kParameterMessage[] = "\"parameter\" must be one of 8N1,8E1,8O1,7E1,7O1,8N2,8E2,8O2,7E2 or 7O2";
const char kProtocolMessage[] = "illegal value for \"protocol\"";
const char kTimeoutMessage[] = "\"timeout\" must be between 10 and 10000";

TEST(BuildMasterSector, ValidatesEachRecordingOption) {
  // The option takes the code of a protocol, not its number, which is why the row with "0" is
  // invalid although 0 is among the numbers. The codes are turned into text here because
  // option_set takes strings.
  char canonical[4][16];
  const uint32_t numbers[4] = {0, 1, 2, 128};
  for (int i = 0; i < 4; ++i) snprintf(canonical[i], sizeof canonical[i], "0x%08X", protocol_code(numbers[i]));

  const OptionCase cases[] = {
      {"baudrate", "0", true, ""},
      {"baudrate", "600", true, ""},
      {"baudrate", "500000", true, ""},
      {"baudrate", "599", false, kBaudMessage},
      {"baudrate", "500001", false, kBaudMessage},
      {"baudrate", "-1", false, kBaudMessage},
      {"parameter", "8e1", true, ""},
      {"parameter", "7O2", true, ""},
      {"parameter", "8X1", false, kParameterMessage},
      {"parameter", "9N1", false, kParameterMessage},
      {"parameter", "", false, kParameterMessage},
      {"protocol", canonical[0], true, ""},
      {"protocol", canonical[1], true, ""},
      {"protocol", canonical[2], true, ""},
      {"protocol", canonical[3], true, ""},
      {"protocol", "0", false, kProtocolMessage},
      {"protocol", "0x3D4BA289", false, kProtocolMessage},
      {"timeout", "10", true, ""},
      {"timeout", "10000", true, ""},
      {"timeout", "65546", true, ""},  // stored modulo 65536 as 10
      {"timeout", "9", false, kTimeoutMessage},
      {"timeout", "10001", false, kTimeoutMessage},
      {"timeout", "0", false, kTimeoutMessage},
  };
  FakeUserPort port;
  for (const OptionCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "=" + c.value);
    port.errors.clear();
    OperationScope operation;
    // Must come before option_set, so that the protocol rows replace it. With the protocol 0 of a
    // fresh operation, the valid rows of the other options would fail, and the timeout rows would
    // report the protocol, which is checked first.
    tool_options().protocol = protocol_code(128);
    ASSERT_TRUE(option_set(OptionSet::primer, c.name, c.value));
    EXPECT_EQ(build_master_sector(), c.valid);
    if (c.valid) {
      EXPECT_TRUE(port.errors.empty());
    } else {
      // Comparing the whole list also proves that no second message follows.
      EXPECT_EQ(port.errors, std::vector<std::string>{c.message});
    }
  }
}

TEST(BuildMasterSector, StoresValuesAndReportsOnlyTheFirstInvalidOption) {
  FakeUserPort port;
  {
    port.errors.clear();
    OperationScope operation;
    ASSERT_TRUE(option_set(OptionSet::primer, "parameter", "8e1"));
    ASSERT_TRUE(option_set(OptionSet::primer, "timeout", "65546"));
    tool_options().protocol = protocol_code(128);
    ASSERT_TRUE(build_master_sector());
    EXPECT_EQ(master_sector().params.parameter, 39);
    EXPECT_EQ(master_sector().params.protocol, 128);
    EXPECT_EQ(master_sector().params.timeout, 10);
  }
  {
    port.errors.clear();
    OperationScope operation;
    ASSERT_TRUE(option_set(OptionSet::primer, "baudrate", "1"));
    ASSERT_TRUE(option_set(OptionSet::primer, "timeout", "1"));
    // Baudrate 1 and timeout 1 are out of range as well, but the baudrate is checked first and
    // ends the validation.
    EXPECT_FALSE(build_master_sector());  // protocol 0 is invalid too
    EXPECT_EQ(port.errors, std::vector<std::string>{kBaudMessage});
  }
}

TEST_F(CardInitTest, CardWithoutComment) {
  // The smallest card that is accepted: sectors 0 and 1 plus four data sectors from F = 2 on. Only
  // the first of the four is written.
  open_card(6);
  ASSERT_TRUE(prepare());
  std::string image = image_after();
  expect_wiped(image, 0);
  expect_sealed(image, 1);
  EXPECT_EQ(get_u32(bytes(sector_of(image, 1)) + 36), 2u);
  EXPECT_EQ(get_u32(bytes(sector_of(image, 1)) + 40), 6u);
  expect_first_data_sector(image, 2);
  for (uint32_t n = 3; n < 6; ++n) expect_untouched(image, n);
}

// A card too small for the layout is refused before anything is written.
TEST_F(CardInitTest, TooSmallCardIsLeftAsItWas) {
  // An image of 0 sectors still opens as a card; the refusal comes from the capacity check, 2 + 4
  // = 6 sectors. One sector alone takes the singular in the message.
  for (uint32_t sectors : {5u, 1u, 0u}) {
    SCOPED_TRACE(std::to_string(sectors) + " sectors");
    port_.errors.clear();
    open_card(sectors);
    EXPECT_FALSE(prepare());
    EXPECT_EQ(port_.errors,
              too_small(std::to_string(sectors) + (sectors == 1 ? " usable sector" : " usable sectors"), 6));
    EXPECT_EQ(image_after(), std::string(size_t(sectors) * kSectorSize, char(kOldByte)));
  }
}

// Comments of every length class: one partial sector, exactly one full
// sector, one byte into a second sector, the largest comment. The card has
// the least room it may have (F + 4 sectors).
TEST_F(CardInitTest, CommentSectorsHoldTheCommentInOrder) {
  for (size_t size : {size_t(1), size_t(499), size_t(500), size_t(65535)}) {
    SCOPED_TRACE("comment of " + std::to_string(size) + " bytes");
    port_.errors.clear();
    std::string comment(size, '\0');
    // Bytes 499 apart differ by 166 or 167 modulo 256, so swapped or repeated neighbouring sectors
    // show up. The first byte is 0, which checks that the comment is stored by size and not as a C
    // string.
    for (size_t i = 0; i < size; ++i) comment[i] = char((i * 7 + i / 251) & 0xFF);
    // Rounds up: 499 bytes give 997 / 499 = 1 sector, 500 give 2, and 65535 give 132.
    uint32_t sectors = uint32_t((size + 498) / 499);
    uint32_t first_data = 2 + sectors;
    open_card(first_data + 4);
    use_comment(comment);
    ASSERT_TRUE(prepare());
    std::string image = image_after();

    std::string stored;
    for (uint32_t n = 2; n < first_data; ++n) {
      expect_sealed(image, n);
      std::string s = sector_of(image, n);
      // The length field counts the bytes from this sector to the end of the comment, not those in
      // the sector. For 500 bytes, sector 2 says 500 and sector 3 says 1.
      size_t remaining = size - stored.size();
      EXPECT_EQ(get_u16(bytes(s) + 10), remaining);
      // The first comment sector has its own type, the following ones share another. The cast
      // matters where char is signed, as 0x80 would read as -128.
      EXPECT_EQ(uint8_t(s[12]), n == 2 ? 2 : 0x80);
      size_t chunk = std::min<size_t>(remaining, 499);
      stored += s.substr(13, chunk);
      EXPECT_EQ(s.substr(13 + chunk), std::string(499 - chunk, '\xFF'));
    }
    EXPECT_EQ(stored, comment);
    expect_first_data_sector(image, first_data);
    EXPECT_EQ(get_u32(bytes(sector_of(image, 1)) + 36), first_data);
    expect_sealed(image, 1);
    for (uint32_t n = first_data + 1; n < first_data + 4; ++n) expect_untouched(image, n);
  }
}

TEST_F(CardInitTest, LargestCommentNeedsFourDataSectors) {
  // One sector short: 2 + 132 comment sectors + 4 data sectors = 138.
  open_card(137);
  use_comment(std::string(65535, 'c'));
  EXPECT_FALSE(prepare());
  EXPECT_EQ(port_.errors, too_small("137 usable sectors", 138));
  EXPECT_EQ(image_after(), std::string(137 * kSectorSize, char(kOldByte)));
}

TEST_F(CardInitTest, EmptyCommentFileGivesNoCommentSectors) {
  open_card(6);
  // An empty file loads successfully with size 0 and needs (0 + 498) / 499 = 0 sectors, so the
  // layout equals that of a card without a comment.
  use_comment("");
  ASSERT_TRUE(prepare());
  std::string image = image_after();
  EXPECT_EQ(get_u32(bytes(sector_of(image, 1)) + 36), 2u);
  expect_first_data_sector(image, 2);
}

TEST_F(CardInitTest, UnusableCommentFilesLeaveTheCardAsItWas) {
  struct Case {
    const char* what;
    std::string path;
    std::vector<std::string> messages;
  };
  std::string large = dir_.file("large.txt");
  // One byte over the limit.
  write_file(large, std::string(65536, 'x'));
  std::string missing = dir_.file("missing.txt");
  std::string folder = dir_.file("folder");
  mkdir(folder.c_str(), 0700);
  // Nobody writes to this FIFO, so a blocking open would hang the test here.
  std::string fifo = dir_.file("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  auto not_found = [](const std::string& path, const char* reason) {
    return std::vector<std::string>{"comment file " + path + " not found", path + ": " + reason};
  };
  // A folder can be opened for reading, so its reason comes from the file type check and not from
  // a failed open.
  const Case cases[] = {
      {"too large", large, {"comment file too large (max. 65535 bytes)"}},
      {"missing", missing, not_found(missing, "No such file or directory")},
      {"a folder", folder, not_found(folder, "Is a directory")},
      {"a FIFO", fifo, not_found(fifo, "not a regular file")},
      {"a device", "/dev/zero", not_found("/dev/zero", "not a regular file")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    port_.errors.clear();
    open_card(200);
    snprintf(tool_options().comment, sizeof tool_options().comment, "%s", c.path.c_str());
    EXPECT_FALSE(prepare());
    EXPECT_EQ(port_.errors, c.messages);
    EXPECT_EQ(image_after(), std::string(200 * kSectorSize, char(kOldByte)));
  }
}

// A file that yields fewer bytes than its size says (sysfs reports 4096
// bytes for a few bytes of text) is not stored.
TEST_F(CardInitTest, CommentFileShorterThanItsSize) {
  const char* path = "/sys/devices/system/cpu/online";
  struct stat info;
  // Checks the premise first: the reported size must exceed what can be read. Without such a file
  // the test fails instead of passing for another reason.
  ASSERT_TRUE(stat(path, &info) == 0 && info.st_size > off_t(read_file(path).size())) << "needs sysfs on /sys";
  open_card(200);
  snprintf(tool_options().comment, sizeof tool_options().comment, "%s", path);
  EXPECT_FALSE(prepare());
  EXPECT_EQ(port_.errors, std::vector<std::string>{"reading comment file"});
  EXPECT_EQ(image_after(), std::string(200 * kSectorSize, char(kOldByte)));
}

// The used part of the card counts, not the image: cardsize limits a larger
// card to 5 sectors, the comment alone needs 2..6.
TEST_F(CardInitTest, CommentNeverRunsPastTheUsedCapacity) {
  open_card(20, "", 5);
  ASSERT_EQ(card_capacity(), 5u);
  // 2000 bytes need (2000 + 498) / 499 = 5 sectors, so F is 7 and the layout needs 11. The image
  // of 20 would hold that; only the limit of 5 refuses it.
  use_comment(std::string(2000, 'c'));
  EXPECT_FALSE(prepare());
  EXPECT_EQ(port_.errors, too_small("5 usable sectors", 2 + 5 + 4));
  EXPECT_EQ(image_after(), std::string(20 * kSectorSize, char(kOldByte)));
}

// A sector 0 with just the three things that the partition check reads: the first byte, the start
// sector at 454 and the signature at 510.
std::string partition_sector(uint8_t first_byte, uint32_t start) {
  std::string s(kSectorSize, '\0');
  s[0] = char(first_byte);
  uint8_t* p = reinterpret_cast<uint8_t*>(s.data());
  put_u32(p + 454, start);
  put_u16(p + 510, 0xAA55);
  return s;
}

TEST_F(CardInitTest, PartitionBootSectorIsWiped) {
  open_card(100, partition_sector(0xFA, 63));
  ASSERT_TRUE(prepare());
  std::string image = image_after();
  expect_wiped(image, 0);
  expect_wiped(image, 63);
  // The neighbours show that exactly one sector of the partition is wiped, not a range. Sector 63
  // is only known because the table is read before sector 0 is overwritten.
  expect_untouched(image, 62);
  expect_untouched(image, 64);
}

TEST_F(CardInitTest, OtherFirstSectorsWipeNoPartition) {
  struct Case {
    const char* what;
    std::string first;
  };
  std::string no_signature = partition_sector(0xFA, 63);
  // Clears the low byte of the little-endian signature, which leaves 0xAA00.
  no_signature[510] = 0;
  // Each row breaks a single condition of the wipe and keeps the others, and the preparation still
  // succeeds.
  const Case cases[] = {
      {"boot code not starting with 0xFA", partition_sector(0xEB, 63)},
      {"no boot signature", no_signature},
      {"partition beyond the card", partition_sector(0xFA, 5000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    port_.errors.clear();
    open_card(100, c.first);
    ASSERT_TRUE(prepare());
    EXPECT_TRUE(port_.errors.empty());
    std::string image = image_after();
    // A write to sector 5000 would have made the image file longer.
    EXPECT_EQ(image.size(), 100u * kSectorSize);
    expect_untouched(image, 63);
  }
}

}  // namespace

// The desktop front end's comment copy is held: a link put in its place,
// or another file under its name, is not read as the card's comment.
TEST_F(CardInitTest, HeldCommentCopyIsReadOnlyAsTheFileMade) {
  const std::string copy = dir_.file("TmpCopy");
  const std::string secret = dir_.file("secret.txt");
  write_file(secret, "not for the card");
  for (const bool as_link : {true, false}) {
    SCOPED_TRACE(as_link ? "a link in its place" : "another file under its name");
    port_.errors.clear();
    write_file(copy, "the comment");
    const int fd = open(copy.c_str(), O_RDONLY);
    ASSERT_TRUE(hold_file(copy.c_str(), fd));
    // Moving the file frees its name but keeps the file itself, so the one put there next is
    // certain to be a different file with another inode.
    ASSERT_EQ(rename(copy.c_str(), dir_.file("moved").c_str()), 0);
    if (as_link) {
      ASSERT_EQ(symlink(secret.c_str(), copy.c_str()), 0);
    } else {
      write_file(copy, "not for the card either");
    }
    open_card(200);
    snprintf(tool_options().comment, sizeof tool_options().comment, "%s", copy.c_str());
    EXPECT_FALSE(prepare());
    release_held_file(copy.c_str());
    close(fd);
    // Removes the link itself and not its target, so the next round creates a plain file under
    // this name.
    unlink(copy.c_str());
    ASSERT_FALSE(port_.errors.empty());
    // Only the first message is compared; the second carries the system's reason, which may differ
    // between the two rounds.
    EXPECT_EQ(port_.errors[0], "comment file " + copy + " not found");
    // Sector 2 is where the first bytes of a comment would have gone.
    expect_untouched(image_after(), 2);
  }
}
