/*
 * Checks the search for a version text in firmware images, the names given to exported files, and
 * the logger's file and firmware commands. The command tests build raw parameter bytes, send them
 * through sim_dispatch to a logger whose card is an image file in a temporary folder, then compare
 * reply statuses, card sectors and exported copies. A card starts as zeros, so a test formats it
 * before it creates, fills and closes files. Firmware is then taken from the newest closed file.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sim/logger/firmware_version.h"
#include "sim/logger/sim_commands.h"
#include "sim/logger/sim_files.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Stops feeding once the scan is done, as the firmware command does, and lets the last piece be
// shorter than the others.
std::string scan(const std::string& image, size_t piece) {
  FirmwareVersionScan s;
  for (size_t at = 0; at < image.size() && !s.done(); at += piece) {
    size_t n = image.size() - at < piece ? image.size() - at : piece;
    s.feed(reinterpret_cast<const uint8_t*>(image.data()) + at, n);
  }
  return s.text();
}

TEST(FirmwareVersionScan, FindsTheTextInPiecesOfAnySize) {
  const std::string cut(kFirmwareVersionMax, 'v');
  // The case with a NUL passes its length, 14 marker bytes plus 3, because a plain literal would
  // end at the NUL. In the broken match, the Q that follows "QXFW-V" must count as the first byte
  // of a new match.
  struct Case {
    std::string image, text;
  } cases[] = {
      {"\xFA\x01QXFW-VERSION: QXL V2.00\r\nmore", "QXL V2.00"},
      {"QXFW-VERSION: at the end", "at the end"},
      {std::string("QXFW-VERSION: A\0B", 17), "A"},
      {"QQXFW-VQXFW-VERSION: again", "again"},  // a broken match restarts
      {"QXFW-VERSION: first\nQXFW-VERSION: second\n", "first"},
      {"QXFW-VERSION: " + cut + "vvvv", cut},
      {"QXFW-VERSION: \nQXFW-VERSION: later", ""},  // the first marker counts
      {"QXFW-VERSION:no blank", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    for (size_t piece : {size_t(1), size_t(3), size_t(7), size_t(512)}) {
      EXPECT_EQ(scan(c.image, piece), c.text) << c.image << " in pieces of " << piece;
    }
  }
}

// A leading dot, separators, blanks and control bytes become underscores, while later dots stay.
// "../../etc/passwd" therefore turns into a single plain file name.
TEST(SimExportName, StaysInsideTheFolder) {
  struct Case {
    std::string name, file;
  } cases[] = {
      {"CARDHOST.FW", "CARDHOST.FW"},
      {"firmware/image-", "firmware_image-"},
      {"..", "_."},
      {"../../etc/passwd", "_._.._etc_passwd"},
      {".hidden", "_hidden"},
      {"a b\\c\x01", "a_b_c_"},
      {std::string(60, 'n'), std::string(kSimFileNameMax, 'n')},
  };
  for (const Case& c : cases) EXPECT_EQ(sim_export_name(c.name), c.file) << c.name;
}

// A logger with a card image of `sectors` zero sectors in a fresh folder.
class FirmwareCommands : public testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/qx-fwcmd-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    folder_ = dir;
    logger_.files_dir = folder_ + "/files";
    ASSERT_EQ(system(("mkdir " + logger_.files_dir).c_str()), 0);
    make_card(64);
  }
  void TearDown() override {
    sim_card_close(logger_.card);
    EXPECT_EQ(system(("rm -rf " + folder_).c_str()), 0);
  }
  // The old image is closed before its file is truncated and refilled. The temporary stream is
  // destroyed at the end of its statement, so the zeros are in the file before the card is opened.
  void make_card(uint32_t sectors) {
    sim_card_close(logger_.card);
    std::ofstream(folder_ + "/card.img", std::ios::binary) << std::string(sectors * 512, '\0');
    ASSERT_TRUE(sim_card_open(logger_.card, folder_ + "/card.img"));
  }

  SimReply run(uint8_t code, const Bytes& params) {
    SimReply reply;
    SimRequest request = {code, params.data(), params.size()};
    sim_dispatch(logger_, request, reply);
    return reply;
  }
  // Thirteen bytes: a five-byte file header and an eight-byte label with its zero. The command
  // refuses any other size.
  uint8_t format() { return run(0x0F, {0x21, 0x5A, 0x00, 0x60, 0, 'F', 'L', 'A', 'S', 'H', 'E', 'R', 0}).status; }
  // Returns the file number, or 0x100 + status.
  unsigned create(const std::string& name) {
    Bytes p = {1, 2, 3, 4, 0};
    p.insert(p.end(), name.begin(), name.end());
    p.push_back(0);
    SimReply r = run(0x14, p);
    // A file number is one byte, so a value from 0x100 up can only be a failure.
    return r.status ? 0x100u + r.status : r.data[0];
  }
  uint8_t append(unsigned number, const std::string& data) {
    // The fifth header byte carries the file number, behind four bytes of date and time.
    Bytes p = {1, 2, 3, 4, uint8_t(number)};
    p.insert(p.end(), data.begin(), data.end());
    return run(0x18, p).status;
  }
  uint8_t close(unsigned number) { return run(0x1A, {uint8_t(number)}).status; }
  std::string exported(const std::string& name) {
    std::ifstream in(logger_.files_dir + "/" + name, std::ios::binary);
    if (!in) return "(missing)";
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  Bytes sector(uint32_t n) {
    Bytes s(512);
    // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns
    // a value.
    EXPECT_TRUE(sim_card_read(logger_.card, n, s.data()));
    return s;
  }

  std::string folder_;
  SimLogger logger_;
};

TEST_F(FirmwareCommands, FilesNeedAFormattedCardAndKeepTheirDataInOrder) {
  EXPECT_EQ(create("EARLY"), 0x100u + kSimNotFormatted);
  ASSERT_EQ(format(), 0);
  Bytes boot = sector(0);
  EXPECT_EQ(boot[0], 0xFA);
  EXPECT_EQ(std::string(boot.begin() + 3, boot.begin() + 11), std::string("FLASHER\0", 8));
  EXPECT_EQ(boot[510], 0x55);
  EXPECT_EQ(boot[511], 0xAA);

  const unsigned n = create("FW.BIN");
  ASSERT_EQ(n, 1u);
  // Pieces that end inside a sector and cross into the next ones.
  std::string data;
  for (size_t size : {300, 500, 0, 512, 1}) {
    std::string piece;
    // The pattern runs on across pieces and repeats every 251 bytes, which does not divide 512, so
    // a swapped or repeated sector would show in the comparison.
    for (size_t i = 0; i < size; ++i) piece += char((data.size() + i) * 13 % 251);
    EXPECT_EQ(append(n, piece), 0);
    data += piece;
  }
  EXPECT_EQ(append(n + 1, "x"), kSimNoSuchFile);
  EXPECT_EQ(exported("FW.BIN"), "(missing)") << "written only when closed";
  EXPECT_EQ(close(n), 0);
  EXPECT_EQ(exported("FW.BIN"), data);
  EXPECT_EQ(append(n, "late"), kSimNoSuchFile);
  EXPECT_EQ(close(n), kSimNoSuchFile);

  // A second file follows the first one on the card.
  EXPECT_EQ(create("TWO"), 2u);
  EXPECT_EQ(append(2, "second"), 0);
  EXPECT_EQ(close(2), 0);
  EXPECT_EQ(exported("TWO"), "second");
  EXPECT_EQ(exported("FW.BIN"), data);
  // The first file holds 300 + 500 + 0 + 512 + 1 = 1313 bytes and fills three sectors, the last
  // one partly; the second file starts on the next whole sector.
  Bytes after = sector(kSimFirstFileSector + 3);
  EXPECT_EQ(std::string(after.begin(), after.begin() + 6), "second");

  // Formatting again empties the file area.
  ASSERT_EQ(format(), 0);
  EXPECT_EQ(run(0x09, {}).status, kSimNoFirmware);
  EXPECT_EQ(create("NEW"), 1u);
}

TEST_F(FirmwareCommands, TakeNewFirmwareUsesTheNewestClosedFile) {
  ASSERT_EQ(format(), 0);
  const char* old_version = logger_.version;
  EXPECT_EQ(run(0x09, {}).status, kSimNoFirmware);

  ASSERT_EQ(create("A.FW"), 1u);
  // After 510 filler bytes, only the marker's first two bytes fit in the first 512-byte sector.
  ASSERT_EQ(append(1, std::string(510, 'x') + "QXFW-VERSION: V1\n"), 0);  // the marker crosses a sector
  ASSERT_EQ(close(1), 0);
  ASSERT_EQ(create("B.FW"), 2u);  // left open: not firmware yet
  ASSERT_EQ(append(2, "QXFW-VERSION: V2\n"), 0);
  EXPECT_EQ(run(0x09, {}).status, 0);
  EXPECT_STREQ(logger_.version, "V1");

  // A create drops a file left open; its number then takes no more data.
  ASSERT_EQ(create("C.FW"), 3u);
  EXPECT_EQ(append(2, "more"), kSimNoSuchFile);
  EXPECT_EQ(close(2), kSimNoSuchFile);
  // C.FW is closed without data, so the newest closed file is now an empty one.
  ASSERT_EQ(close(3), 0);
  // An image without a version text keeps the version the logger has.
  EXPECT_EQ(run(0x09, {}).status, 0);
  EXPECT_STREQ(logger_.version, "V1");

  SimReply version = run(0x02, {});
  EXPECT_STREQ(reinterpret_cast<const char*>(version.data), "V1");
  // Compares the pointers, not the texts: the version now points into the logger's taken_version.
  EXPECT_NE(old_version, logger_.version);
}

TEST_F(FirmwareCommands, LimitsOfTheCardAndTheDirectory) {
  // Leaves one sector for data. 500 + 13 bytes would need 513 and are refused whole; 500 + 12 fill
  // it exactly, and the export shows nothing left from the refused piece.
  make_card(kSimFirstFileSector + 1);
  ASSERT_EQ(format(), 0);
  ASSERT_EQ(create("F"), 1u);
  EXPECT_EQ(append(1, std::string(500, 'a')), 0);
  EXPECT_EQ(append(1, std::string(13, 'b')), kSimCardFull);
  EXPECT_EQ(append(1, std::string(12, 'b')), 0);
  EXPECT_EQ(close(1), 0);
  EXPECT_EQ(exported("F"), std::string(500, 'a') + std::string(12, 'b'));

  make_card(kSimFirstFileSector + 2);
  ASSERT_EQ(format(), 0);
  // Each create drops the file left open before it, yet the dropped files still use up directory
  // places.
  for (unsigned i = 1; i <= kSimMaxFiles; ++i) ASSERT_EQ(create("N" + std::to_string(i)), i);
  EXPECT_EQ(create("ONE-TOO-MANY"), 0x100u + kSimDirectoryFull);

  make_card(kSimFirstFileSector - 1);
  EXPECT_EQ(format(), kSimSectorFailed);
}

TEST_F(FirmwareCommands, RefusesMalformedRequestsAndWriteProtectedCards) {
  ASSERT_EQ(format(), 0);
  EXPECT_EQ(run(0x0F, {1, 2, 3, 4, 0}).status, kSimBadParameters);
  EXPECT_EQ(run(0x14, {1, 2, 3, 4, 0, 'A', 'B'}).status, kSimBadParameters) << "name without its zero";
  // Seven bytes pass the size check and a zero is found, so only the test for an empty name
  // refuses this request.
  EXPECT_EQ(run(0x14, {1, 2, 3, 4, 0, 0, 0}).status, kSimBadParameters) << "empty name";
  EXPECT_EQ(run(0x18, {1, 2, 3, 4}).status, kSimBadParameters);
  EXPECT_EQ(run(0x1A, {}).status, kSimBadParameters);
  EXPECT_EQ(run(0x09, {0}).status, kSimBadParameters);

  // Created while the card is still writable, so the append and close below name an open file and
  // fail for the protection alone.
  ASSERT_EQ(create("RO"), 1u);
  logger_.card.write_protected = true;
  EXPECT_EQ(format(), kSimWriteProtected);
  EXPECT_EQ(create("X"), 0x100u + kSimWriteProtected);
  EXPECT_EQ(append(1, "x"), kSimWriteProtected);
  EXPECT_EQ(close(1), kSimWriteProtected);
}

}  // namespace
