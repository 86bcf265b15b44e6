// primer_main called in-process, as the desktop front end calls it: several
// runs in one process, and a card in a removable drive (a fake card reader
// over an image file).
#include "primer/primer_main.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cardaccess/block_device_fake.h"
#include "cardaccess/logger_link_testing.h"
#include "cardformat/card_layout.h"
#include "runtime/entry_call_testing.h"
#include "runtime/user_port.h"
#include "runtime/user_port_fake.h"
#include "sim/logger/logger_peer_testing.h"
#include "tests/support/temp_dir.h"

namespace {

int run_primer(std::vector<std::string> args) { return call_entry_as_front_end(primer_main, std::move(args)); }

int count(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) ++n;
  return n;
}

// The counts start at 0 of `total` and go up by one to it.
void expect_sector_counts(const std::vector<FakeUserPort::Progress>& counts, uint64_t total) {
  ASSERT_EQ(counts.size(), total + 2) << "the first, one per sector, the last";
  for (size_t i = 0; i < counts.size(); ++i) {
    EXPECT_EQ(counts[i].total, total);
    EXPECT_EQ(counts[i].unit, ProgressUnit::sectors);
    EXPECT_EQ(counts[i].done, i < total ? i : total);
  }
}

class PrimerEntry : public ::testing::Test {
 protected:
  FakeUserPort port_;  // installed for the test's lifetime
  TempDir dir_;
};

// A failed run leaves nothing behind for the next one: options start from
// their defaults, the card and the log are closed after every run.
TEST_F(PrimerEntry, RunsSeveralTimesInOneProcess) {
  std::string image = dir_.file("card.img");
  std::string log = dir_.file("run.log");
  write_file(image, std::string(20 * kSectorSize, '\0'));
  const std::string driver = "driver=" + image, logfile = "logfile=" + log;

  EXPECT_EQ(run_primer({driver, logfile, "prompt=0", "protocol=0xBD4BA208", "baudrate=599", "timeout=50"}), 1);
  EXPECT_EQ(port_.errors, std::vector<std::string>{"\"baudrate\" must be zero or between 600 and 500000"});
  EXPECT_EQ(read_file(image), std::string(20 * kSectorSize, '\0'));

  port_.errors.clear();
  EXPECT_EQ(run_primer({driver, logfile, "prompt=0", "protocol=0xBD4BA208"}), 0);
  EXPECT_TRUE(port_.errors.empty());
  std::string card = read_file(image);
  const uint8_t* master = reinterpret_cast<const uint8_t*>(card.data()) + kSectorSize;
  EXPECT_EQ(get_u32(master + kParamsBaudOffset), 9600u);
  EXPECT_EQ(get_u16(master + kParamsTimeoutOffset), 1000);
  EXPECT_EQ(sector_checksum(master), 0);

  EXPECT_EQ(run_primer({driver, logfile, "prompt=0", "protocol=0xBD4BA208"}), 0);
  std::string text = read_file(log);
  EXPECT_EQ(count(text, " open logfile\n"), 3) << text;
  EXPECT_EQ(count(text, " close logfile\n"), 3) << text;
  EXPECT_EQ(count(text, " master number is 0x"), 3) << text;
}

// The old disk carries a partition table whose first partition starts at
// sector 40. Its boot sector is wiped when it lies in the used part of the
// card, and left alone beyond it (cardsize).
TEST_F(PrimerEntry, PreparesACardInARemovableDrive) {
  struct Case {
    const char* cardsize;
    uint32_t used;
    bool boot_sector_wiped;
  };
  const Case cases[] = {{"cardsize=0", 64, true}, {"cardsize=10", 10, false}};
  FakeBlockDeviceScope reader('r');
  const std::string disk_image = dir_.file("disk.img");
  fake_block_device().image = disk_image;
  std::string comment = dir_.file("comment.txt");
  write_file(comment, "card in the reader");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cardsize);
    port_.errors.clear();
    port_.progress.clear();
    std::string old(64 * kSectorSize, '\x33');
    old[0] = char(0xFA);
    put_u32(reinterpret_cast<uint8_t*>(old.data()) + 454, 40);
    put_u16(reinterpret_cast<uint8_t*>(old.data()) + 510, 0xAA55);
    write_file(disk_image, old);

    EXPECT_EQ(run_primer({"driver=R:", "prompt=0", "protocol=0xBD4BA208", "comment=" + comment, c.cardsize}), 0);
    EXPECT_TRUE(port_.errors.empty()) << port_.errors.front();

    std::string disk = read_file(disk_image);
    const uint8_t* p = reinterpret_cast<const uint8_t*>(disk.data());
    EXPECT_EQ(disk.substr(0, kSectorSize), std::string(kSectorSize, '\xFF'));
    EXPECT_EQ(get_u32(p + kSectorSize + kMasterFirstDataOffset), 3u);
    EXPECT_EQ(get_u32(p + kSectorSize + kMasterSectorCountOffset), c.used);
    EXPECT_EQ(disk.substr(2 * kSectorSize + 13, 18), "card in the reader");
    EXPECT_EQ(disk[3 * kSectorSize + 12], 4);  // the CTRL init record
    EXPECT_EQ(disk.substr(40 * kSectorSize, kSectorSize),
              std::string(kSectorSize, c.boot_sector_wiped ? '\xFF' : '\x33'));
    // Sectors 0 and 1, the boot sector, one comment sector, the first data
    // sector and the master sector, counted one by one to the end.
    expect_sector_counts(port_.progress, c.boot_sector_wiped ? 6 : 5);
  }
}

// Through the logger emulator's engine: every write is a frame of its own.
TEST_F(PrimerEntry, CountsTheSectorsWrittenThroughTheLogger) {
  FakeClockScope clock;
  reset_logger_link();
  clear_link_environment();
  short_link_times();
  LoggerPeer peer(300);
  std::string comment = dir_.file("comment.txt");
  write_file(comment, std::string(1200, 'c'));  // three comment sectors
  EXPECT_EQ(run_primer({"driver=****CARDHOST", "prompt=0", "protocol=0xBD4BA208", "comment=" + comment}), 0);
  EXPECT_TRUE(port_.errors.empty()) << port_.errors.front();
  expect_sector_counts(port_.progress, 7);
  int writes = 0;
  for (uint8_t code : peer.commands()) writes += code == 0x0D;
  EXPECT_EQ(writes, 7);
  clear_link_environment();
  reset_logger_link();
}

}  // namespace
