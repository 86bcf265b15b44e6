// The whole firmware download, in the process: flasher_main against the
// logger emulator's engine on the fake serial device, in virtual time, so
// that every frame it sends can be looked at. tests/flasher runs the
// program itself against the emulator program.
#include "flasher/flasher_main.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cardaccess/logger_frame.h"
#include "cardaccess/logger_link_testing.h"
#include "cardaccess/logger_settings.h"
#include "cardaccess/serial_fake.h"
#include "runtime/clock_fake.h"
#include "runtime/console_keys_fake.h"
#include "runtime/console_port.h"
#include "runtime/user_port_fake.h"
#include "sim/logger/logger_peer_testing.h"
#include "sim/logger/sim_files.h"
#include "tests/support/temp_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;

const char kQuestion[] = "\nPress D to download new firmware or  any other key to quit\n";
const char kOldVersion[] = "QXL V1.23";

std::string after_banner(const std::string& out) {
  const size_t end = out.find('\n');
  return end == std::string::npos ? "" : out.substr(end + 1);
}

// A date-time word of today's local date, within the FAT ranges.
void expect_date_time_word(const Bytes& params) {
  ASSERT_GE(params.size(), kDateTimeSize);
  const unsigned date = get_u16(params.data());
  const unsigned time = get_u16(params.data() + 2);
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  EXPECT_EQ((date >> 9) + 1980, static_cast<unsigned>(local.tm_year + 1900));
  EXPECT_GE((date >> 5) & 0x0F, 1u);
  EXPECT_LE((date >> 5) & 0x0F, 12u);
  EXPECT_GE(date & 0x1F, 1u);
  EXPECT_LE(time >> 11, 23u);
  EXPECT_LE((time >> 5) & 0x3F, 59u);
  EXPECT_LE(time & 0x1F, 29u);
}

Bytes params_of(const Bytes& request) { return Bytes(request.begin() + kFrameHeader, request.end() - 1); }

// An image of `size` bytes of binary filler that names its version.
std::string firmware_image(size_t size, const std::string& version) {
  std::string data;
  for (size_t i = 0; i < size; ++i) data += static_cast<char>((i * 7 + i / 256) & 0xFF);
  const std::string text = "QXFW-VERSION: " + version + "\n";
  data.replace(100, text.size(), text);
  return data;
}

struct FlasherResult {
  int exit_code = -1;
  std::string out;  // after the banner
};

class FlasherMain : public testing::Test {
 protected:
  void SetUp() override {
    clear_link_environment();
    setenv("QX_COM", "2", 1);
    ASSERT_EQ(getcwd(home_, sizeof home_), home_);
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    new_logger();
  }
  void TearDown() override {
    EXPECT_EQ(chdir(home_), 0);
    clear_link_environment();
  }

  // A logger with a blank card, for each case of a table.
  void new_logger() {
    logger_.reset();
    logger_ = std::make_unique<LoggerPeer>();
    logger_->logger.version = kOldVersion;
  }
  LoggerPeer& logger() { return *logger_; }

  // Runs flasher in the test folder. The key answers the question: it
  // arrives once the logger has answered its first version query, and
  // without one the key source ends there.
  FlasherResult run(std::vector<std::string> args, int key) {
    args.insert(args.begin(), "flasher");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    bool given = key == 0;
    auto script = logger().reply_hook;
    logger().reply_hook = [&](uint64_t n, const Bytes& request, SimReply& reply) {
      if (script) script(n, request, reply);
      if (!given && request[3] == kCmdVersion && reply.status == kStatusOk) {
        keys_.keys.push_back(key);
        given = true;
      }
    };
    testing::internal::CaptureStdout();
    FlasherResult result;
    result.exit_code = flasher_main(int(argv.size() - 1), argv.data());
    result.out = after_banner(testing::internal::GetCapturedStdout());
    logger().reply_hook = script;
    return result;
  }

  // The status of the logger's reply to every request of command `code`.
  void answer_with(uint8_t code, uint8_t status) {
    logger().reply_hook = [code, status](uint64_t, const Bytes& request, SimReply& reply) {
      if (request[3] == code) reply.status = status;
    };
  }
  void format_card() {
    Bytes boot(kSectorSize);
    put_master_boot_marks(boot.data());
    logger().put_sector(0, boot);
  }
  // The file the logger closed last (its name empty if none).
  SimFileInfo closed_file() {
    SimFileInfo info;
    sim_files_newest_closed(logger().logger.card, &info);
    return info;
  }
  std::string file_data(const SimFileInfo& info) {
    std::string data;
    sim_files_read(logger().logger.card, info, [&](const uint8_t* bytes, size_t count) {
      data.append(reinterpret_cast<const char*>(bytes), count);
      return true;
    });
    return data;
  }

  FakeClockScope clock_;
  FakeUserPort keys_;
  TempDir dir_;
  char home_[4096];
  std::unique_ptr<LoggerPeer> logger_;
};

TEST_F(FlasherMain, CopiesAnImageInBlocksOntoAFreshlyFormattedCard) {
  const std::string image = firmware_image(1300, "QXL V2.00");
  write_file(dir_.file("image.bin"), image);
  FlasherResult r = run({"image.bin", "NEWFW.BIN", "ignored"}, 'd');

  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, std::string("QX_COM = 2 \n") + "old firmware version: QXL V1.23\n" + kQuestion +
                       "checking master bootsector ...\n"
                       "formatting card ...\n"
                       "copying ...\n"
                       "downloading ...\n"
                       "processing ...\n"
                       "new firmware version: QXL V2.00\n");
  const std::vector<Bytes>& requests = logger().requests();
  EXPECT_EQ(logger().commands(), (Bytes{kCmdVersion, kCmdReadSector, kCmdFormat, kCmdCreateFile, kCmdFileData,
                                        kCmdFileData, kCmdFileData, kCmdCloseFile, kCmdTakeFirmware, kCmdVersion}));
  for (size_t i = 0; i < requests.size(); ++i) EXPECT_EQ(requests[i][2], i + 1) << "sequence";
  // Sector 0 of slot 0 was read.
  EXPECT_EQ(requests[1], (Bytes{0x0A, 0x00, 0x02, 0x0C, 0, 0, 0, 0, 0, 0, 0x0A ^ 0x02 ^ 0x0C}));
  const Bytes format = params_of(requests[2]);
  ASSERT_EQ(format.size(), 13u);
  expect_date_time_word(format);
  EXPECT_EQ(Bytes(format.begin() + 4, format.end()), (Bytes{0, 'F', 'L', 'A', 'S', 'H', 'E', 'R', 0}));
  expect_date_time_word(params_of(requests[3]));
  // 1300 bytes go as 512, 512 and 276, each behind the date-time word and
  // the file number that the create answered.
  std::vector<size_t> blocks;
  for (size_t i = 4; i < 7; ++i) {
    const Bytes data = params_of(requests[i]);
    expect_date_time_word(data);
    EXPECT_EQ(data[kDateTimeSize], 1);
    blocks.push_back(data.size() - kFileHeader);
  }
  EXPECT_EQ(blocks, (std::vector<size_t>{512, 512, 276}));
  // Progress in bytes sent, block by block, then through the logger's
  // 5-second wait, counted as the bytes the link (9600 baud: 960 a second)
  // would carry meanwhile, so that the time left counts the wait. Before a
  // line end the line is taken away (a total of 0).
  std::vector<uint64_t> sent;
  for (const FakeUserPort::Progress& p : keys_.progress) {
    if (p.total == 0) continue;
    EXPECT_EQ(p.total, 1300u + 4800u);
    EXPECT_EQ(p.unit, ProgressUnit::bytes);
    sent.push_back(p.done);
  }
  ASSERT_GT(sent.size(), 10u);
  EXPECT_EQ(std::vector<uint64_t>(sent.begin(), sent.begin() + 4), (std::vector<uint64_t>{0, 512, 1024, 1300}));
  EXPECT_TRUE(std::is_sorted(sent.begin(), sent.end()));
  EXPECT_EQ(sent.back(), 6100u);
  EXPECT_EQ(params_of(requests[7]), Bytes{1});
  const SimFileInfo file = closed_file();
  EXPECT_EQ(file.name, "NEWFW.BIN");
  EXPECT_TRUE(file_data(file) == image);
  // The 5-second wait before the new version is asked for.
  EXPECT_GE(fake_clock().slept_ms, 5000u);
}

TEST_F(FlasherMain, WithoutArgumentsSendsCardhostFwAndStatusTenFails) {
  // An empty CARDHOST.FW on a card that has its master boot sector.
  write_file(dir_.file("CARDHOST.FW"), "");
  format_card();
  answer_with(kCmdTakeFirmware, kStatusOkToo);
  FlasherResult r = run({}, 'D');
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, std::string("QX_COM = 2 \n") + "old firmware version: QXL V1.23\n" + kQuestion +
                       "checking master bootsector ...\n"
                       "copying \n"
                       "downloading ...command error 10\n");
  EXPECT_EQ(logger().commands(), (Bytes{kCmdVersion, kCmdReadSector, kCmdCreateFile, kCmdCloseFile, kCmdTakeFirmware}));
  const SimFileInfo file = closed_file();
  EXPECT_EQ(file.name, "CARDHOST.FW");
  EXPECT_EQ(file.size, 0u);
}

TEST_F(FlasherMain, LongSourcePathIsCutTo15Characters) {
  // "firmware/image-v2.fw" has 20 characters; its first 15 name the file.
  ASSERT_EQ(mkdir(dir_.file("firmware").c_str(), 0755), 0);
  write_file(dir_.file("firmware/image-"), "xyz");
  format_card();
  answer_with(kCmdTakeFirmware, 4);  // ends the run before the 5-second wait
  FlasherResult r = run({"firmware/image-v2.fw"}, 'D');
  EXPECT_EQ(r.exit_code, 1);
  const SimFileInfo file = closed_file();
  EXPECT_EQ(file.name, "firmware/image-");
  EXPECT_EQ(file_data(file), "xyz");
  EXPECT_NE(r.out.find("copying .\ndownloading ...command error 4\n"), std::string::npos) << r.out;
}

TEST_F(FlasherMain, AnyKeyButDAborts) {
  for (int key : {int('x'), kKeyEsc, 0}) {
    SCOPED_TRACE(key == 0 ? "end of input" : std::string(1, char(key)));
    const size_t before = logger().requests().size();
    FlasherResult r = run({}, key);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out,
              std::string("QX_COM = 2 \n") + "old firmware version: QXL V1.23\n" + kQuestion + "Download aborted.\n");
    EXPECT_EQ(logger().requests().size(), before + 1);
    EXPECT_EQ(logger().requests().back()[3], kCmdVersion);
  }
}

TEST_F(FlasherMain, LoggerThatNeverAnswersGivesFiveReinsertRequests) {
  setenv("QX_TSOHSTX", "100", 1);
  logger().soh_hook = [](uint64_t, SimAnswer& stx) {
    stx.bytes.clear();
    return false;
  };
  FlasherResult r = run({}, 'D');
  EXPECT_EQ(r.exit_code, 1);
  std::string expected = "QX_COM = 2 \nQX_TSOHSTX = 100 ms\n";
  for (int i = 0; i < 5; ++i) expected += "remove memorycard and insert it again\n";
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(logger().sohs(), 6u);
}

TEST_F(FlasherMain, EachStepEndsTheRunWithItsMessage) {
  const std::string asked = std::string("QX_COM = 2 \nold firmware version: QXL V1.23\n") + kQuestion;
  const std::string prefix = asked + "checking master bootsector ...\n";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool boot_sector;
    uint8_t refused;  // the command that is answered with `status`
    uint8_t status;
    std::string expected;
    Bytes commands;
  } cases[] = {
      {"format refused",
       {"fw.bin"},
       false,
       kCmdFormat,
       3,
       prefix + "formatting card ...\ncommand error 3\nerror formatting card\n",
       {kCmdVersion, kCmdReadSector, kCmdFormat}},
      {"sector read refused",
       {"fw.bin"},
       true,
       kCmdReadSector,
       5,
       prefix + "command error 5\nerror formatting card\n",
       {kCmdVersion, kCmdReadSector}},
      // A source that cannot be opened, or not be read (the current folder
      // opens but reads nothing), is found before sector 0 is looked at:
      // the card, which has no master boot sector, is not formatted.
      {"missing source", {"missing.bin"}, false, 0, 0, asked + "error opening source file\n", {kCmdVersion}},
      {"source unreadable", {".", "T"}, false, 0, 0, asked + "error opening source file\n", {kCmdVersion}},
      {"create refused",
       {"fw.bin", "T"},
       true,
       kCmdCreateFile,
       7,
       prefix + "command error 7\nerror opening target file\n",
       {kCmdVersion, kCmdReadSector, kCmdCreateFile}},
      // 600 characters do not fit one request frame: nothing is sent.
      {"target too long",
       {"fw.bin", std::string(600, 'n')},
       true,
       0,
       0,
       prefix + "error opening target file\n",
       {kCmdVersion, kCmdReadSector}},
      {"file data refused",
       {"fw.bin"},
       true,
       kCmdFileData,
       9,
       prefix + "copying command error 9\n",
       {kCmdVersion, kCmdReadSector, kCmdCreateFile, kCmdFileData}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    new_logger();
    write_file(dir_.file("fw.bin"), "firmware");
    if (c.boot_sector) format_card();
    if (c.refused != 0) answer_with(c.refused, c.status);
    keys_.progress.clear();
    FlasherResult r = run(c.args, 'D');
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, c.expected);
    // A copy that fails takes its progress away (a total not known).
    if (!keys_.progress.empty()) {
      EXPECT_EQ(keys_.progress.back().total, 0u);
    }
    EXPECT_EQ(logger().commands(), c.commands);
    if (c.commands.size() == 1) {
      EXPECT_EQ(logger().sector(0), Bytes(kSectorSize, 0));
    }
  }
}

TEST_F(FlasherMain, PortThatCannotBeOpened) {
  fake_serial().fail_open = true;
  unsetenv("QX_COM");
  FlasherResult r = run({}, 'D');
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "error opening COM1: /dev/ttyS0: No such file or directory\n");
}

// DTR and flow control stay as the port had them (the port layer's tests
// show what that means on a tty).
TEST_F(FlasherMain, OpensThePortWithItsOwnLines) {
  run({}, 0);
  EXPECT_EQ(fake_serial().lines, PortLines::kept);
}

// ESC while the logger does not answer ends the connect at once; a port
// whose writes fail ends it too, and is reported once.
TEST_F(FlasherMain, EscOrAFailingPortEndsTheConnect) {
  logger().soh_hook = [](uint64_t, SimAnswer& stx) {
    stx.bytes.clear();
    return false;
  };
  set_user_port(&console_user_port());
  console_port_reset();
  fake_keys_install("\x1b", true);
  FlasherResult r = run({}, 0);
  fake_keys_remove();
  console_port_reset();
  set_user_port(&FakeUserPort::port());
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "QX_COM = 2 \nuser break\n");
  EXPECT_EQ(logger().sohs(), 1u);

  new_logger();
  fake_serial().fail_writes = true;
  r = run({}, 0);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "QX_COM = 2 \n");
  EXPECT_EQ(keys_.errors, std::vector<std::string>{"error writing COM2: /dev/ttyS1: Input/output error"});
  EXPECT_EQ(fake_serial().writes, 1);
}

TEST_F(FlasherMain, HelpAndVersionOpenNothing) {
  for (const char* word : {"--help", "-h", "/?", "help", "HELP", "--version"}) {
    SCOPED_TRACE(word);
    FlasherResult r = run({word, "ignored"}, 0);
    EXPECT_EQ(r.exit_code, 0);
    if (std::string(word) == "--version") {
      EXPECT_EQ(r.out, "");
    } else {
      EXPECT_EQ(r.out.rfind("\nusage: flasher [source [target]]\n", 0), 0u) << r.out;
      EXPECT_NE(r.out.find("  QX_TCMDRSP   500..30000 ms         10000  longest wait for a reply\n"), std::string::npos)
          << r.out;
    }
    EXPECT_EQ(fake_serial().opens, 0);
  }
}

}  // namespace
