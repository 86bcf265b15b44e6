// The PC Card driver back end, through the card access front end, talking to
// the driver emulator running as a separate process.
#include "cardaccess/pc_card_backend.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "cardaccess/card_access.h"
#include "cardaccess/card_access_testing.h"
#include "cardaccess/kor_protocol.h"
#include "cardaccess/kor_transport.h"
#include "runtime/log.h"
#include "runtime/operation.h"
#include "runtime/options.h"
#include "runtime/user_port_fake.h"
#include "sim/kordriver/kor_sim_process_testing.h"
#include "tests/support/run_program.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// The emulator is started under the name "pellix97", so a successful open here also depends on
// device names matching without regard to case. The same spelling comes back in the log and error
// texts the tests compare.
constexpr char kDriver[] = "\\\\.\\Pellix97";
// 8388608 * 512 = 4294967296, which is 2^32: the first sector whose byte offset no longer fits in
// 32 bits. The sector before it begins at 4294966784 and still does.
constexpr uint32_t kFirstLargeSector = 8388608;  // byte offset 4 GB

// Runs the real front end and back end against an emulator process and judges them from three
// sides: messages caught by the fake user port, the emulator's request log, and the bytes of the
// image file. A test starts the emulator first, then creates an OperationScope, then calls
// open_card(); sector calls need that open card.
class PcCardBackend : public ::testing::Test {
 protected:
  // Both sides must be given the same directory: the emulator gets it as --dir, the code under
  // test through this variable.
  void SetUp() override { setenv("QX_KOR_DIR", dir.path().c_str(), 1); }
  void TearDown() override { unsetenv("QX_KOR_DIR"); }

  // Starts the emulator as device "pellix97" with a request log.
  void start(std::vector<std::string> args) {
    // The common options go in front of the test's own. The vector is taken by value, so a case's
    // argument list stays as it was written and can be indexed afterwards in failure texts.
    args.insert(args.begin(), {"--dir", dir.path(), "--device", "pellix97", "--log", requests_path});
    // A failed ASSERT returns only from this helper; the test body goes on to its next statement.
    ASSERT_TRUE(sim.start(program_path("qx-kor-sim"), args)) << sim.error();
  }

  // A sparse image of `sectors` sectors, or one filled with pattern sectors.
  std::string image(const std::string& name, uint64_t sectors, bool pattern = false) {
    std::string path = dir.file(name);
    if (pattern) {
      write_pattern_image(path, sectors * 512);
    } else {
      // ftruncate grows the empty file with zeros that take no disk blocks, which makes images
      // just over 4 GB affordable. O_TRUNC drops what an earlier case wrote under the same name,
      // so each call without `pattern` yields a blank card.
      int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
      EXPECT_EQ(ftruncate(fd, off_t(sectors * 512)), 0);
      close(fd);
    }
    return path;
  }

  // Requests the emulator logged whose line begins with `prefix`.
  int requests(const std::string& prefix) const {
    // A log that does not exist yet counts as 0 requests, because the stream then delivers no
    // line.
    std::ifstream file(requests_path);
    int count = 0;
    // rfind with start position 0 can match only at the beginning of the line, so this is a
    // "starts with" test whose result adds 0 or 1.
    for (std::string line; std::getline(file, line);) count += line.rfind(prefix, 0) == 0;
    return count;
  }

  // Starts an operation with a log and opens the card in `slot`.
  bool open_card(uint16_t slot = 0) {
    EXPECT_TRUE(log_open(log_path.c_str()));
    // Driver and slot are settings that card_open() picks up, so they have to be in place before
    // the call. Its result is returned rather than asserted because the failure tests expect
    // false.
    set_driver(kDriver);
    tool_options().slot = slot;
    return card_open();
  }

  // Must stay the first member: the two paths below are initialised from it. Members are destroyed
  // in reverse order, so the emulator object also goes before the directory it was working in.
  ScratchDir dir;
  std::string requests_path = dir.file("requests.log");
  std::string log_path = dir.file("run.log");
  KorSimProcess sim;
  FakeUserPort port;
};

TEST_F(PcCardBackend, OpensTheCardAndLogsDriverIdentityAndCapacity) {
  start({"--card", "0=" + image("card.img", 250880), "--driver-name", "Pellix97", "--version", "2.5", "--api", "1.10",
         "--model", "  QX FLASH CARD ", "--firmware", "V1.2", "--serial", "  00042"});
  {
    OperationScope operation;
    ASSERT_TRUE(open_card());
    EXPECT_EQ(card_capacity(), 250880u);
  }
  EXPECT_TRUE(port.errors.empty());
  EXPECT_THAT(
      log_messages(log_path),
      ElementsAre("open logfile", "Pellix97 V2.05 (API V1.10)", "QX FLASH CARD V1.2 (#00042)",
                  "capacity 250880 sectors (approx. 122.5 MB)", "open card driver \\\\.\\Pellix97", "close logfile"));
}

TEST_F(PcCardBackend, CapacityComesFromGeometryOrFromTheCurrentCapacityWords) {
  // The LBA image's own geometry words (248 x 16 x 63) give less than 250880,
  // so only words 57-58 can give the full capacity.
  struct Case {
    std::vector<std::string> args;
    uint32_t capacity;
  };
  // In the first case 980 * 8 * 32 = 250880 while the image holds only 1000 sectors, so the result
  // cannot stem from the image size. In the second, the geometry would give 248 * 16 * 63 =
  // 249984, which is 896 sectors short.
  const Case cases[] = {
      {{"--card", "0=" + image("chs.img", 1000), "--chs", "0=980,8,32"}, 250880},
      {{"--card", "0=" + image("lba.img", 250880)}, 250880},
  };
  for (const Case& c : cases) {
    start(c.args);
    OperationScope operation;
    ASSERT_TRUE(open_card());
    EXPECT_EQ(card_capacity(), c.capacity) << c.args[1];
    sim.stop();
  }
}

TEST_F(PcCardBackend, ChecksTheSlotAgainstTheDriversSlotCount) {
  // The cards differ in size, so the capacity shows which slot was really opened.
  start({"--slots", "2", "--card", "0=" + image("a.img", 64), "--card", "1=" + image("b.img", 128)});
  for (uint16_t slot : {0, 1}) {
    OperationScope operation;
    ASSERT_TRUE(open_card(slot)) << "slot " << slot;
    EXPECT_EQ(card_capacity(), slot == 0 ? 64u : 128u);
  }
  OperationScope operation;
  // With two slots the valid numbers are 0 and 1, so 2 is the first one refused. The two status
  // requests counted below belong to the two successful opens.
  EXPECT_FALSE(open_card(2));
  EXPECT_THAT(port.errors, ElementsAre("slot 2 not available", "opening PC Card on \\\\.\\Pellix97"));
  EXPECT_EQ(requests("status"), 2);  // the refused slot is never asked about
}

// Every cause must be followed by the front end's general line, and a failure at any stage must
// give the device handle back.
TEST_F(PcCardBackend, OpenFailuresReportTheirCauseOnceAndKeepNoDeviceOpen) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> errors;  // before "opening PC Card on ..."
  };
  std::string slot0 = "0=" + image("card.img", 64);
  // The three signatures differ from "KOR" in case, by an extra character and by a missing one, so
  // only an exact match passes. The injected codes hit the info, status and identify requests in
  // turn; a code without a name appears as eight hex digits. Each case needs at least four
  // arguments, since the failure text below prints args[2] and args[3].
  const Case cases[] = {
      {{"--card", slot0, "--signature", "kor"}, {"no KOR driver"}},
      {{"--card", slot0, "--signature", "KORX"}, {"no KOR driver"}},
      {{"--card", slot0, "--signature", "KO"}, {"no KOR driver"}},
      {{"--card", slot0, "--slots", "0"}, {"slot 0 not available"}},
      {{"--slots", "2", "--card", "1=" + image("other.img", 64)}, {"no card inserted"}},
      {{"--card", slot0, "--protect", "0"}, {"card is write-protected"}},
      {{"--card", slot0, "--no-ata", "0"}, {"no ATA card"}},
      {{"--card", slot0, "--fail", "info=0xC0000022"}, {"API result C0000022"}},
      {{"--card", slot0, "--fail", "info=0xC000000E"}, {"KOR_ERR_NO_DEVICE"}},
      {{"--card", slot0, "--fail", "status=0xC00000A3"}, {"KOR_ERR_NOT_READY"}},
      {{"--card", slot0, "--fail", "identify=0xE0000102"}, {"KOR_ERR_GENERAL"}},
  };
  for (const Case& c : cases) {
    const std::vector<std::string>& args = c.args;
    start(args);
    port.errors.clear();
    // Counted after the emulator has started and before the log is opened, so the log accounts for
    // the one extra descriptor. A device connection left open would make it two.
    int descriptors = open_descriptor_count();
    {
      OperationScope operation;
      EXPECT_FALSE(open_card());
      EXPECT_EQ(open_descriptor_count(), descriptors + 1) << "only the log is open";  // no device connection kept
    }
    std::vector<std::string> expected = c.errors;
    expected.push_back("opening PC Card on \\\\.\\Pellix97");
    EXPECT_EQ(port.errors, expected) << c.args[2] << " " << c.args[3];
    sim.stop();
  }
}

// No emulator is started here. The device layer returns -1 silently, so the front end's line is
// the only one, with no cause before it.
TEST_F(PcCardBackend, MissingDeviceFailsWithoutMessageOfItsOwn) {
  OperationScope operation;
  EXPECT_FALSE(open_card());
  EXPECT_THAT(port.errors, ElementsAre("opening PC Card on \\\\.\\Pellix97"));
}

TEST_F(PcCardBackend, ReadsAndWritesSectorsAtTheirByteOffsets) {
  std::string card = image("card.img", 64, true);
  start({"--card", "0=" + card});
  OperationScope operation;
  ASSERT_TRUE(open_card());
  uint8_t sector[512];
  ASSERT_TRUE(sector_read(sector, 17));
  EXPECT_EQ(std::vector<uint8_t>(sector, sector + 512), pattern_sector(17));
  // Pattern 1234 lies outside the 64 sectors of the image, so this data cannot have been on the
  // card before the write.
  std::vector<uint8_t> data = pattern_sector(1234);
  ASSERT_TRUE(sector_write(data.data(), 5));
  EXPECT_EQ(read_at(card, 5 * 512, 512), data);
  // The neighbours on both sides must be untouched, which would reveal a shifted offset or a write
  // longer than 512 bytes.
  EXPECT_EQ(read_at(card, 4 * 512, 512), pattern_sector(4));
  EXPECT_EQ(read_at(card, 6 * 512, 512), pattern_sector(6));
  EXPECT_TRUE(port.errors.empty());
  EXPECT_EQ(requests("info"), 1);  // the open's; small offsets never ask again
  // Sector 5 * 512 = byte 2560. After the arrow the log shows the result code and the number of
  // bytes accepted.
  EXPECT_EQ(requests("write slot=0 offset=2560 length=512 -> 00000000 512"), 1);
}

TEST_F(PcCardBackend, ReadAndWriteFailuresReportTheDriversCode) {
  struct Case {
    std::vector<std::string> args;
    bool write;
    const char* error;
  };
  std::string card = image("card.img", 64);
  // The two short transfers inject no error code, yet must fail with the fault that fits their
  // direction. 0x12345678 has no name and is shown as hex digits.
  const Case cases[] = {
      {{"--short-read"}, false, "KOR_ERR_READ_FAULT"},
      {{"--short-write"}, true, "KOR_ERR_WRITE_FAULT"},
      {{"--fail", "read=0xC0000015"}, false, "KOR_ERR_BAD_SECTOR"},
      {{"--fail", "write=0xC00000A2"}, true, "KOR_ERR_PROTECTED"},
      {{"--fail", "write=0x12345678"}, true, "API result 12345678"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--card", "0=" + card};
    args.insert(args.end(), c.args.begin(), c.args.end());
    start(args);
    port.errors.clear();
    OperationScope operation;
    ASSERT_TRUE(open_card());
    uint8_t sector[512] = {};
    EXPECT_FALSE(c.write ? sector_write(sector, 3) : sector_read(sector, 3)) << c.args[0];
    // Exactly one message: unlike a failed open, a failed sector call adds no general line.
    EXPECT_THAT(port.errors, ElementsAre(c.error)) << c.args[0];
    sim.stop();
  }
}

TEST_F(PcCardBackend, ReadBeyondTheCardFailsWithTheDriversCode) {
  start({"--card", "0=" + image("card.img", 64)});
  OperationScope operation;
  ASSERT_TRUE(open_card());
  uint8_t sector[512];
  EXPECT_TRUE(sector_read(sector, 63));
  // The card access never asks for a sector beyond the capacity; the
  // back end itself, asked, reports the driver's refusal.
  const int reads = requests("read");
  EXPECT_FALSE(sector_read(sector, 64));
  EXPECT_EQ(requests("read"), reads);
  EXPECT_TRUE(port.errors.empty());
  EXPECT_FALSE(kPcCardBackend.read(sector, 64));
  EXPECT_THAT(port.errors, ElementsAre("KOR_ERR_BAD_SECTOR"));
}

TEST_F(PcCardBackend, DriverNameLongerThanADeviceNameIsRefused) {
  start({"--card", "0=" + image("card.img", 64)});
  OperationScope operation;
  set_driver("\\\\.\\" + std::string(56, 'p'));  // 60 characters
  EXPECT_FALSE(card_open());
  EXPECT_EQ(requests("info"), 0);
  ASSERT_FALSE(port.errors.empty());
  EXPECT_EQ(port.errors[0], "\"driver\" is too long (max. 59 characters)");
}

TEST_F(PcCardBackend, LargeOffsetsOnADriverWithoutTheCapabilityFailOnceAsked) {
  // Eight sectors lie beyond the 4 GB mark, so the failures below come from the missing capability
  // and not from the end of the card.
  start({"--card", "0=" + image("big.img", kFirstLargeSector + 8), "--no-large-offset"});
  OperationScope operation;
  ASSERT_TRUE(open_card());
  ASSERT_EQ(requests("info"), 1);
  uint8_t sector[512] = {};

  EXPECT_TRUE(sector_read(sector, 0));
  EXPECT_TRUE(sector_read(sector, kFirstLargeSector - 1));  // the high part is still 0
  EXPECT_EQ(requests("info"), 1);

  // The first offset with a high part triggers one more info request. Its answer is kept and
  // serves the later reads and writes alike, so the count stays at 2.
  EXPECT_FALSE(sector_read(sector, kFirstLargeSector));
  EXPECT_EQ(requests("info"), 2);
  EXPECT_FALSE(sector_read(sector, kFirstLargeSector + 1));
  EXPECT_FALSE(sector_write(sector, kFirstLargeSector));
  EXPECT_EQ(requests("info"), 2);
  EXPECT_THAT(port.errors, ElementsAre("KOR_ERR_PARAMETER", "KOR_ERR_PARAMETER", "KOR_ERR_PARAMETER"));
  EXPECT_EQ(requests("read"), 2);  // only the two below 4 GB reached the driver
  EXPECT_EQ(requests("write"), 0);
}

TEST_F(PcCardBackend, CapabilityIsAskedAgainForANewHandle) {
  start({"--card", "0=" + image("big.img", kFirstLargeSector + 8), "--no-large-offset"});
  uint8_t sector[512] = {};
  for (int run = 0; run < 2; ++run) {
    OperationScope operation;
    ASSERT_TRUE(open_card());
    EXPECT_FALSE(sector_write(sector, kFirstLargeSector));
  }
  // Two opens with two requests each. If the answer outlived its handle, the second run would skip
  // its check and the total would be 3.
  EXPECT_EQ(requests("info"), 4);  // per open: its own request and one check
}

TEST_F(PcCardBackend, LargeOffsetsReachTheirPlaceOnADriverWithTheCapability) {
  std::string card = image("big.img", kFirstLargeSector + 8);
  start({"--card", "0=" + card});
  OperationScope operation;
  ASSERT_TRUE(open_card());
  std::vector<uint8_t> data = pattern_sector(kFirstLargeSector + 1);
  ASSERT_TRUE(sector_write(data.data(), kFirstLargeSector + 1));
  EXPECT_EQ(read_at(card, (uint64_t(kFirstLargeSector) + 1) * 512, 512), data);
  // Sector 8388609 begins at byte 4294967808. Cut to 32 bits that is 512, the start of sector 1,
  // so sector 1 must still be all zeros.
  EXPECT_EQ(read_at(card, 512, 512), std::vector<uint8_t>(512, 0)) << "offset cut to 32 bits";
  uint8_t back[512] = {};
  ASSERT_TRUE(sector_read(back, kFirstLargeSector + 1));
  EXPECT_EQ(std::vector<uint8_t>(back, back + 512), data);
  EXPECT_EQ(requests("info"), 2);  // the open's and the first check
  EXPECT_EQ(requests("write slot=0 offset=4294967808 length=512"), 1);
}

TEST_F(PcCardBackend, FailingCapabilityQueryGivesItsCode) {
  // "@2" aims the fault at the second info request: the open's own request succeeds and the
  // capability check is the one that fails. The caller must see that request's code rather than
  // KOR_ERR_PARAMETER, and the read must not be sent.
  start({"--card", "0=" + image("big.img", kFirstLargeSector + 8), "--fail", "info=0xE0000102@2"});
  OperationScope operation;
  ASSERT_TRUE(open_card());
  uint8_t sector[512] = {};
  EXPECT_FALSE(sector_read(sector, kFirstLargeSector));
  EXPECT_THAT(port.errors, ElementsAre("KOR_ERR_GENERAL"));
  EXPECT_EQ(requests("read"), 0);
}

TEST_F(PcCardBackend, WritesGoInPiecesOf32768BytesWithTheOffsetCarryingIntoTheHighPart) {
  // The second piece begins below 4 GB and ends above it, the third begins
  // above it: only the third needs the capability.
  const uint64_t offset = (uint64_t(1) << 32) - 40000;
  struct Case {
    std::vector<std::string> args;
    uint32_t result, accepted;
    std::vector<std::string> pieces;
  };
  const Case cases[] = {
      {{},
       0,
       70000,
       {"write slot=0 offset=4294927296 length=32768", "write slot=0 offset=4294960064 length=32768",
        "write slot=0 offset=4294992832 length=4464"}},
      {{"--no-large-offset"},
       KOR_ERR_PARAMETER,
       65536,
       {"write slot=0 offset=4294927296 length=32768", "write slot=0 offset=4294960064 length=32768"}},
  };
  std::vector<uint8_t> data(70000);
  // i * 13 alone would repeat every 256 bytes. With i / 256 added, bytes 32768 apart differ by
  // 128, so mixing up neighbouring pieces shows in the comparison.
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 13 + i / 256);
  for (const Case& c : cases) {
    // Created afresh for each case, so data from the full write cannot hide a missing piece in the
    // second. The 200 extra sectors leave 102400 bytes above 4 GB; the write needs 30000.
    std::string card = image("big.img", kFirstLargeSector + 200);
    std::vector<std::string> args = {"--card", "0=" + card};
    args.insert(args.end(), c.args.begin(), c.args.end());
    start(args);
    // Uses the device layer directly, without card_open(): a sector call moves 512 bytes and would
    // never be split. The bare name relies on the prefix being added.
    int handle = kor_device_open("Pellix97", true);
    ASSERT_GE(handle, 0);
    uint32_t accepted = 0;
    EXPECT_EQ(kor_write_bytes(handle, 0, offset, data.data(), uint32_t(data.size()), &accepted), c.result);
    EXPECT_EQ(accepted, c.accepted);
    kor_device_close(handle);
    // Stopped before its log is read, so no request line can still be on its way.
    sim.stop();
    std::ifstream log(requests_path);
    std::vector<std::string> pieces;
    for (std::string line; std::getline(log, line);) {
      // Cuts off the result after the arrow; only the order, offsets and lengths of the pieces are
      // compared.
      if (line.rfind("write", 0) == 0) pieces.push_back(line.substr(0, line.find(" ->")));
    }
    EXPECT_EQ(pieces, c.pieces);
    // Covers just the accepted bytes, which are the first 65536 when the third piece is refused.
    EXPECT_EQ(read_at(card, offset, accepted), std::vector<uint8_t>(data.begin(), data.begin() + accepted));
    // Removes this case's lines so that the next one collects only its own.
    unlink(requests_path.c_str());
  }
}

// A transport whose driver answers every request with a fixed driver
// information record and a chosen returned length.
uint32_t g_info_length = kKorDriverInfoSize;
// Lambdas without captures convert to plain function pointers, so the length to report has to come
// from a global. The handle 3 merely counts as a successful open; the close function does nothing,
// so a real descriptor 3 of the test process is not touched.
const KorTransport kShortInfoTransport = {
    [](const char*) { return 3; },
    [](int, uint32_t code, const uint8_t*, uint32_t, uint8_t* output, uint32_t capacity, uint32_t* returned) {
      // The signature is the right one, which leaves the reported length as the reason for the
      // refusal.
      KorDriverInfo info = {};
      std::strcpy(info.signature, "KOR");
      info.slot_count = 0x0101;
      // Writes the record only when the caller's buffer can hold it; the chosen length is reported
      // either way.
      if (capacity >= kKorDriverInfoSize) kor_encode_driver_info(info, output);
      *returned = g_info_length;
      return uint32_t(0);
    },
    [](int) {},
};

TEST_F(PcCardBackend, DriverInformationOfAnotherLengthIsNoKorDriver) {
  // The replacement applies beyond this test object, so it must be undone at the end. The loop
  // uses EXPECT only: an ASSERT would return early and leave it installed for later tests. Each
  // operation also ends inside the loop, while the fake is still in place.
  set_kor_transport(&kShortInfoTransport);
  for (uint32_t length : {34u, 47u, 64u}) {
    g_info_length = length;
    port.errors.clear();
    OperationScope operation;
    EXPECT_FALSE(open_card());
    EXPECT_THAT(port.errors, ElementsAre("no KOR driver", "opening PC Card on \\\\.\\Pellix97")) << length;
  }
  set_kor_transport(nullptr);
}

}  // namespace
