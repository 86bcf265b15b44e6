// flasher against the logger emulator program: the firmware tool and a
// logger-like peer agree on the whole download, and the emulator's card and
// stored files show what arrived. The frames themselves are looked at in
// flasher/flasher_main_test.cpp.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/link/logger_sim_process.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

const char kQuestion[] = "\nPress D to download new firmware or  any other key to quit\n";
const std::vector<std::string> kUnsetFlasherEnv = {"QX_COM",     "QX_MAXRATE", "QX_BAUDRATE", "QX_TSOHSTX",
                                                   "QX_TCMDACK", "QX_TCMDRSP", "QX_TBYTBYT"};
const char kSimVersion[] = "QUORVEX LOGGER SIM V1.00";
constexpr size_t kSector = 512;

std::string after_banner(const std::string& out) {
  const size_t end = out.find('\n');
  return end == std::string::npos ? "" : out.substr(end + 1);
}

// A firmware image of `size` bytes with binary filler and the version text
// `version` from byte `at` on.
std::string image(size_t size, size_t at, const std::string& version) {
  std::string data;
  for (size_t i = 0; i < size; ++i) data += static_cast<char>((i * 31 + i / 256) & 0xFF);
  const std::string text = "QXFW-VERSION: " + version + "\n";
  data.replace(at, text.size(), text);
  return data;
}

std::string boot_sector(const std::string& label) {
  std::string s(kSector, '\0');
  s[0] = '\xFA';
  s.replace(3, label.size(), label);
  s[510] = '\x55';
  s[511] = '\xAA';
  return s;
}

class FlasherWithLogger : public testing::Test {
 protected:
  // A card of 64 sectors whose sector 0 is `sector0`, and the emulator
  // serving it on COM1 with its closed files in files/.
  void start(const std::string& sector0, std::vector<std::string> sim_args = {}) {
    write_file(dir->file("card.img"), sector0 + std::string(63 * kSector, '\0'));
    ASSERT_EQ(mkdir(dir->file("files").c_str(), 0755), 0);
    sim_args.insert(sim_args.begin(), {"--files", dir->file("files")});
    sim = std::make_unique<LoggerSim>(dir->path(), dir->file("card.img"), sim_args);
    ASSERT_TRUE(sim->running());
  }

  // A run of flasher in the test folder with the emulator's line as COM1
  // and `env` on top.
  ProgramRun flasher_run(const std::vector<std::string>& args,
                         const std::vector<std::pair<std::string, std::string>>& env = {}) {
    ProgramRun r;
    r.args = {program_path("flasher")};
    r.args.insert(r.args.end(), args.begin(), args.end());
    r.unset_env = kUnsetFlasherEnv;
    r.env = {{"QX_COM1_DEVICE", sim->link()}};
    r.env.insert(r.env.end(), env.begin(), env.end());
    r.cwd = dir->path();
    r.timeout_ms = 30000;
    return r;
  }

  // Runs flasher, answering the question with `key` (none: the input ends
  // there).
  ProgramResult run(const std::vector<std::string>& args, const std::string& key,
                    const std::vector<std::pair<std::string, std::string>>& env = {}) {
    ProgramRun r = flasher_run(args, env);
    if (!key.empty()) r.cues = {{kQuestion, key}};
    return run_program(r);
  }

  std::string card_sector0() { return read_file(dir->file("card.img")).substr(0, kSector); }

  // A fresh folder without an emulator, for each case of a table.
  void fresh() {
    sim.reset();
    dir = std::make_unique<TempDir>();
  }

  std::unique_ptr<TempDir> dir = std::make_unique<TempDir>();
  std::unique_ptr<LoggerSim> sim;
};

TEST_F(FlasherWithLogger, TwoDownloadsFormatOnlyTheBlankCard) {
  start(std::string(kSector, '\0'));

  // 1300 bytes go as 512, 512 and 276 (three dots); the version text
  // crosses the first block boundary. The line is COM2 here, and a third
  // argument is ignored.
  const std::string first = image(1300, 500, "QXL SIM V2.00");
  write_file(dir->file("image.bin"), first);
  ProgramResult r = run({"image.bin", "NEWFW.BIN", "ignored"}, "d", {{"QX_COM", "2"}, {"QX_COM2_DEVICE", sim->link()}});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out.rfind("FLASHER V1.00 ", 0), 0u) << r.out;
  EXPECT_EQ(after_banner(r.out), std::string("QX_COM = 2 \nold firmware version: ") + kSimVersion + "\n" + kQuestion +
                                     "checking master bootsector ...\n"
                                     "formatting card ...\n"
                                     "copying ...\n"
                                     "downloading ...\n"
                                     "processing ...\n"
                                     "new firmware version: QXL SIM V2.00\n");
  EXPECT_TRUE(read_file(dir->file("files/NEWFW.BIN")) == first);
  EXPECT_EQ(card_sector0(), boot_sector(std::string("FLASHER\0", 8)));

  // One argument of 20 characters: its first 15 name the source and the
  // target; the card now has its boot sector and is not formatted again.
  ASSERT_EQ(mkdir(dir->file("firmware").c_str(), 0755), 0);
  const std::string second = image(700, 0, "QXL SIM V3.00");
  write_file(dir->file("firmware/image-"), second);
  r = run({"firmware/image-v2.fw"}, "D");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(after_banner(r.out), std::string("old firmware version: QXL SIM V2.00\n") + kQuestion +
                                     "checking master bootsector ...\n"
                                     "copying ..\n"
                                     "downloading ...\n"
                                     "processing ...\n"
                                     "new firmware version: QXL SIM V3.00\n");
  // The name from the line keeps to the folder: its "/" became "_".
  EXPECT_TRUE(read_file(dir->file("files/firmware_image-")) == second);
  EXPECT_TRUE(read_file(dir->file("files/NEWFW.BIN")) == first);
}

TEST_F(FlasherWithLogger, NoArgumentsEmptySourceAndStatusTen) {
  // Requests: 1 version, 2 sector 0, 3 create, 4 close, 5 take firmware.
  const std::string own = boot_sector("OWNLABEL");
  start(own, {"--status10", "5"});
  write_file(dir->file("CARDHOST.FW"), "");
  ProgramResult r = run({}, "D");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(after_banner(r.out), std::string("old firmware version: ") + kSimVersion + "\n" + kQuestion +
                                     "checking master bootsector ...\n"
                                     "copying \n"
                                     "downloading ...command error 10\n");
  EXPECT_TRUE(file_exists(dir->file("files/CARDHOST.FW")));
  EXPECT_EQ(read_file(dir->file("files/CARDHOST.FW")), "");
  EXPECT_EQ(card_sector0(), own) << "a card with a master boot sector is not formatted";
}

TEST_F(FlasherWithLogger, AnyOtherKeyLeavesTheCardAlone) {
  start(std::string(kSector, '\0'));
  write_file(dir->file("CARDHOST.FW"), image(600, 10, "NEVER"));
  for (const char* key : {"x", "\x1b", "E", ""}) {
    SCOPED_TRACE(key[0] == 0 ? "end of input" : key);
    ProgramResult r = run({}, key);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(after_banner(r.out),
              std::string("old firmware version: ") + kSimVersion + "\n" + kQuestion + "Download aborted.\n");
  }
  EXPECT_EQ(card_sector0(), std::string(kSector, '\0'));
  EXPECT_FALSE(file_exists(dir->file("files/CARDHOST.FW")));
}

TEST_F(FlasherWithLogger, ALoggerThatNeverAnswers) {
  start(std::string(kSector, '\0'), {"--version-from", "1000"});
  ProgramResult r = run({}, "D", {{"QX_TSOHSTX", "100"}});
  EXPECT_EQ(r.exit_code, 1);
  std::string expected = "QX_TSOHSTX = 100 ms\n";
  for (int i = 0; i < 5; ++i) expected += "remove memorycard and insert it again\n";
  EXPECT_EQ(after_banner(r.out), expected);
}

TEST_F(FlasherWithLogger, AFailedStepEndsTheRunWithItsMessage) {
  struct Case {
    const char* name;
    bool boot_sector;
    std::vector<std::string> sim_args;  // requests: 1 version, 2 sector 0, 3 ...
    std::vector<std::string> args;
    std::string expected;
  };
  const std::string asked = std::string("old firmware version: ") + kSimVersion + "\n" + kQuestion;
  const std::string checked = asked + "checking master bootsector ...\n";
  const std::vector<Case> cases = {
      {"format refused",
       false,
       {"--fail-status", "3", "--fail-code", "3"},
       {"fw.bin"},
       checked + "formatting card ...\ncommand error 3\nerror formatting card\n"},
      {"missing source", true, {}, {"missing.bin"}, asked + "error opening source file\n"},
      {"file data refused",
       true,
       {"--fail-status", "4", "--fail-code", "9"},
       {"fw.bin"},
       checked + "copying command error 9\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    start(c.boot_sector ? boot_sector("OWNLABEL") : std::string(kSector, '\0'), c.sim_args);
    write_file(dir->file("fw.bin"), "firmware");
    ProgramResult r = run(c.args, "D");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(after_banner(r.out), c.expected);
  }
}

// A card that holds a recording but no master boot sector, and a source
// file that does not exist or cannot be read (a folder). The source is
// looked at first, so the recording stays.
TEST_F(FlasherWithLogger, AMissingSourceLeavesTheCardAlone) {
  std::string recorded(64 * kSector, '\0');
  for (size_t i = 0; i < recorded.size(); ++i) recorded[i] = char((i * 7 + i / 512) & 0xFF);
  recorded[0] = '\0';  // no master boot sector
  start(recorded);     // and 63 empty sectors behind it
  recorded = read_file(dir->file("card.img"));
  ASSERT_EQ(mkdir(dir->file("folder").c_str(), 0755), 0);
  for (const char* source : {"nosuch.fw", "folder"}) {
    SCOPED_TRACE(source);
    ProgramResult r = run({source}, "D");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(after_banner(r.out),
              std::string("old firmware version: ") + kSimVersion + "\n" + kQuestion + "error opening source file\n");
    EXPECT_TRUE(read_file(dir->file("card.img")) == recorded);
  }
}

// Piped answers are read by the question, not by the waits before it.
TEST_F(FlasherWithLogger, APipedAnswerReachesTheQuestion) {
  start(boot_sector("OWNLABEL"));
  write_file(dir->file("CARDHOST.FW"), image(600, 10, "PIPED V1"));
  ProgramRun r = flasher_run({});
  r.stdin_data = "D";
  ProgramResult result = run_program(r);
  EXPECT_EQ(result.exit_code, 0) << result.out;
  EXPECT_NE(result.out.find("new firmware version: PIPED V1\n"), std::string::npos) << result.out;
}

TEST(Flasher, HelpAndVersionComeBeforeThePort) {
  TempDir dir;
  for (const char* word : {"--help", "-h", "/?", "help", "--version"}) {
    SCOPED_TRACE(word);
    ProgramRun r;
    r.args = {program_path("flasher"), word};
    r.unset_env = kUnsetFlasherEnv;
    r.env = {{"QX_COM1_DEVICE", dir.file("no-such-device")}, {"QX_COM", "3"}};
    r.stdin_null = true;
    ProgramResult result = run_program(r);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.out.rfind("FLASHER V1.00 ", 0), 0u) << result.out;
    const bool version = std::string(word) == "--version";
    EXPECT_EQ(after_banner(result.out).empty(), version) << result.out;
    EXPECT_EQ(result.out.find("QX_COM = 3"), std::string::npos) << result.out;
  }
}

TEST(Flasher, PortThatCannotBeOpened) {
  TempDir dir;
  ProgramRun r;
  r.args = {program_path("flasher")};
  r.unset_env = kUnsetFlasherEnv;
  r.env = {{"QX_COM1_DEVICE", dir.file("no-such-device")}};
  ProgramResult result = run_program(r);
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(after_banner(result.out),
            "error opening COM1: " + dir.file("no-such-device") + ": No such file or directory\n");
}

}  // namespace
