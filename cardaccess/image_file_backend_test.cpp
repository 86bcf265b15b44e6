#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include "cardaccess/card_access.h"
#include "cardaccess/card_access_testing.h"
#include "cardaccess/image_file_worker.h"
#include "runtime/log.h"
#include "runtime/operation.h"
#include "runtime/options.h"

using ::testing::ElementsAre;

namespace {

class ImageFile : public ::testing::Test {
 protected:
  ScratchDir dir;
  std::string image = dir.file("card.img");
  std::string log_path = dir.file("run.log");
};

TEST_F(ImageFile, CapacityIsWholeSectorsLoweredByCardsizeWithoutALogLine) {
  struct Case {
    uint64_t size;
    uint32_t cardsize;
    uint32_t capacity;
  };
  const Case cases[] = {
      {0, 0, 0},
      {1000, 0, 1},  // the partial last sector is not used
      {511, 0, 0},
      {65536ull * 512, 0, 65536},
      {65536ull * 512, 1000, 1000},
      {65536ull * 512, 2, 65536},
      {65536ull * 512, 65536, 65536},
      {65536ull * 512, 70000, 65536},
  };
  for (const Case& c : cases) {
    write_pattern_image(image, 0);
    ASSERT_EQ(truncate(image.c_str(), static_cast<off_t>(c.size)), 0);
    {
      OperationScope operation;
      ASSERT_TRUE(log_open(log_path.c_str()));
      set_driver(image);
      tool_options().cardsize = c.cardsize;
      ASSERT_TRUE(card_open()) << "size " << c.size;
      EXPECT_EQ(card_capacity(), c.capacity) << "size " << c.size << " cardsize " << c.cardsize;
    }
    EXPECT_THAT(log_messages(log_path), ElementsAre("open logfile", "open card driver " + image, "close logfile"));
    unlink(log_path.c_str());
  }
}

TEST_F(ImageFile, AccessStopsAtTheCapacity) {
  write_pattern_image(image, 1000);
  OperationScope operation;
  set_driver(image);
  ASSERT_TRUE(card_open());
  uint8_t buffer[512];
  ASSERT_TRUE(sector_read(buffer, 0));
  EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 512), pattern_sector(0));
  EXPECT_FALSE(sector_read(buffer, 1));
  EXPECT_FALSE(sector_write(buffer, 1));
  EXPECT_FALSE(sector_read(buffer, 0xFFFFFFFFu));
  struct stat info;
  ASSERT_EQ(stat(image.c_str(), &info), 0);
  EXPECT_EQ(info.st_size, 1000);  // the refused write did not grow the file
}

TEST_F(ImageFile, EmptyFileOpensButRefusesEveryAccess) {
  write_pattern_image(image, 0);
  OperationScope operation;
  set_driver(image);
  ASSERT_TRUE(card_open());
  EXPECT_EQ(card_capacity(), 0u);
  uint8_t buffer[512] = {};
  EXPECT_FALSE(sector_read(buffer, 0));
  EXPECT_FALSE(sector_write(buffer, 0));
}

TEST_F(ImageFile, CardsizeAlsoBoundsAccess) {
  write_pattern_image(image, 3000 * 512);
  OperationScope operation;
  set_driver(image);
  tool_options().cardsize = 1000;
  ASSERT_TRUE(card_open());
  uint8_t buffer[512];
  for (uint32_t n = 990; n < 1000; ++n) ASSERT_TRUE(sector_read(buffer, n));
  EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 512), pattern_sector(999));
  EXPECT_FALSE(sector_read(buffer, 1000));
}

TEST_F(ImageFile, MissingFileFailsWithTheSystemsReasonAfterTheOpen) {
  const std::string driver = dir.file("missing.img");
  {
    OperationScope operation;
    ASSERT_TRUE(log_open(log_path.c_str()));
    set_driver(driver);
    EXPECT_FALSE(card_open());
  }
  EXPECT_THAT(log_messages(log_path), ElementsAre("open logfile", "ERROR: opening PC Card on " + driver,
                                                  "ERROR: " + driver + ": No such file or directory", "close logfile"));
  EXPECT_FALSE(file_exists(driver));  // never created
}

// Paths that are neither an image file nor a disk are refused by their type,
// before they are opened: a FIFO without a writer must not hang the open.
TEST_F(ImageFile, FoldersDevicesFifosAndSocketsAreRefusedByName) {
  const std::string fifo = dir.file("card.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string socket_path = dir.file("card.sock");
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_path.c_str());
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const std::string link = dir.file("folder-link");
  ASSERT_EQ(symlink(dir.path().c_str(), link.c_str()), 0);
  struct Case {
    std::string driver;
    const char* kind;
  };
  const Case cases[] = {
      {dir.path(), "a folder"},
      {link, "a folder"},  // links are followed; the message names the path as given
      {"/dev/null", "a character device"},
      {fifo, "a FIFO"},
      {socket_path, "a socket"},
  };
  for (const Case& c : cases) {
    {
      OperationScope operation;
      ASSERT_TRUE(log_open(log_path.c_str()));
      set_driver(c.driver);
      EXPECT_FALSE(card_open()) << c.driver;
      EXPECT_EQ(card_capacity(), 0u) << c.driver;
    }
    EXPECT_THAT(log_messages(log_path),
                ElementsAre("open logfile", "ERROR: " + c.driver + " is " + c.kind + ", not an image file or a disk",
                            "ERROR: opening PC Card on " + c.driver, "close logfile"));
    unlink(log_path.c_str());
  }
  close(listener);
}

// Sequential runs, jumps and writes mixed: every read must show the file's
// current content, whatever the read-ahead holds; with the background reader
// and with the caller reading the slots itself where no thread can be had.
TEST_F(ImageFile, ReadsStayCoherentWithWrites) {
  const uint32_t sectors = 9000;  // more than all read-ahead slots together
  for (bool worker : {true, false}) {
    SCOPED_TRACE(worker ? "background reads" : "reads in turn");
    image_file_allow_worker(worker);
    write_pattern_image(image, sectors * 512ull);
    OperationScope operation;
    set_driver(image);
    ASSERT_TRUE(card_open());
    std::vector<std::vector<uint8_t>> expected;
    for (uint32_t n = 0; n < sectors; ++n) expected.push_back(pattern_sector(n));

    uint8_t buffer[512];
    auto check = [&](uint32_t n) {
      ASSERT_TRUE(sector_read(buffer, n)) << "sector " << n;
      ASSERT_EQ(std::vector<uint8_t>(buffer, buffer + 512), expected[n]) << "sector " << n;
    };
    auto write = [&](uint32_t n, uint8_t fill) {
      expected[n].assign(512, fill);
      ASSERT_TRUE(sector_write(expected[n].data(), n));
    };

    for (uint32_t n = 0; n < 10; ++n) check(n);  // the slots now hold 1 and on
    write(5, 0xA1);                              // behind the reader, in its slot
    write(100, 0xA2);                            // ahead of the reader, in its slot
    write(300, 0xA6);                            // in a slot read ahead
    write(4200, 0xA5);                           // beyond what was read ahead
    for (uint32_t n = 3; n < sectors; ++n) check(n);
    write(8999, 0xA3);
    check(8999);
    for (uint32_t n : {8998u, 7u, 1500u, 0u, 1u, 2u, 8999u}) check(n);
    write(1, 0xA4);
    check(1);
    check(2);
    check(1);
    EXPECT_EQ(read_at(image, 100 * 512, 512), expected[100]);
    EXPECT_EQ(read_at(image, 1 * 512, 512), expected[1]);
  }
  image_file_allow_worker(true);
}

// Sectors shown in place: a sequential run across slots gives the file's
// bytes without a copy, mixed with ordinary reads; an isolated sector, one
// past the capacity or one the file no longer holds gives none, and
// sector_read then answers as always. Every access counts.
TEST_F(ImageFile, SequentialSectorsAreShownInPlace) {
  const uint32_t sectors = 9000;
  for (bool worker : {true, false}) {
    SCOPED_TRACE(worker ? "background reads" : "reads in turn");
    image_file_allow_worker(worker);
    write_pattern_image(image, sectors * 512ull);
    OperationScope operation;
    set_driver(image);
    EXPECT_EQ(sector_view(0), nullptr);  // nothing open
    ASSERT_TRUE(card_open());
    EXPECT_EQ(sector_view(7000), nullptr);  // not after the sector read last
    uint8_t buffer[512];
    ASSERT_TRUE(sector_read(buffer, 10));
    for (uint32_t n = 11; n < sectors; ++n) {
      const uint32_t before = card_access_count();
      const uint8_t* bytes = nullptr;
      if (n % 1000 == 0) {
        ASSERT_TRUE(sector_read(buffer, n));
        bytes = buffer;
      } else {
        bytes = sector_view(n);
        ASSERT_NE(bytes, nullptr) << "sector " << n;
      }
      EXPECT_EQ(card_access_count(), before + 1);
      ASSERT_EQ(std::vector<uint8_t>(bytes, bytes + 512), pattern_sector(n)) << "sector " << n;
    }
    EXPECT_EQ(sector_view(sectors), nullptr);  // past the capacity
    EXPECT_FALSE(sector_read(buffer, sectors));

    // The file cut short in the middle of a run: what it still holds reads
    // as before, in place or not; from the cut on nothing does.
    ASSERT_TRUE(sector_read(buffer, 4000));
    ASSERT_EQ(truncate(image.c_str(), 4100 * 512), 0);
    for (uint32_t n = 4001; n < 4100; ++n) {
      const uint8_t* bytes = sector_view(n);
      if (bytes == nullptr) {
        ASSERT_TRUE(sector_read(buffer, n)) << n;
        bytes = buffer;
      }
      ASSERT_EQ(std::vector<uint8_t>(bytes, bytes + 512), pattern_sector(n)) << "sector " << n;
    }
    EXPECT_EQ(sector_view(4100), nullptr);
    EXPECT_FALSE(sector_read(buffer, 4100));
    EXPECT_EQ(sector_view(4101), nullptr);
  }
  image_file_allow_worker(true);
}

// A file that became shorter than the capacity taken at open: the sectors
// that are gone fail to read, in a sequential run too.
TEST_F(ImageFile, SectorsCutOffAfterOpenFailToRead) {
  write_pattern_image(image, 6000 * 512ull);
  OperationScope operation;
  set_driver(image);
  ASSERT_TRUE(card_open());
  ASSERT_EQ(truncate(image.c_str(), 5000 * 512), 0);
  uint8_t buffer[512];
  for (uint32_t n = 4090; n < 5000; ++n) ASSERT_TRUE(sector_read(buffer, n)) << n;
  EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 512), pattern_sector(4999));
  EXPECT_FALSE(sector_read(buffer, 5000));
  EXPECT_FALSE(sector_read(buffer, 5001));
}

TEST_F(ImageFile, FileBeyondFourGigabytesIsAddressedInFull) {
  const uint64_t size = 5ull << 30;  // sparse: costs no disk space
  write_pattern_image(image, 0);
  ASSERT_EQ(truncate(image.c_str(), static_cast<off_t>(size)), 0);
  const uint32_t beyond = 9000001;  // at byte 4.6 GB
  const std::vector<uint8_t> marker = pattern_sector(beyond);
  {
    const int fd = open(image.c_str(), O_WRONLY);
    ASSERT_EQ(pwrite(fd, marker.data(), 512, static_cast<off_t>(beyond) * 512), 512);
    close(fd);
  }
  OperationScope operation;
  set_driver(image);
  ASSERT_TRUE(card_open());
  EXPECT_EQ(card_capacity(), 10485760u);
  uint8_t buffer[512];
  ASSERT_TRUE(sector_read(buffer, beyond));
  EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 512), marker);

  const uint32_t last = 10485759;
  const std::vector<uint8_t> tail = pattern_sector(last);
  ASSERT_TRUE(sector_write(tail.data(), last));
  EXPECT_EQ(read_at(image, static_cast<uint64_t>(last) * 512, 512), tail);
  ASSERT_TRUE(sector_read(buffer, last - 1));
  ASSERT_TRUE(sector_read(buffer, last));  // sequential: through the read-ahead, cut at the end
  EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 512), tail);
  EXPECT_FALSE(sector_read(buffer, last + 1));
}

}  // namespace
