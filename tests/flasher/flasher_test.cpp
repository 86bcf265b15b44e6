#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ctime>
#include <string>

#include "tests/flasher/scripted_logger.h"
#include "tests/support/run_program.h"
#include "tests/support/pseudo_terminal.h"
#include "tests/support/temp_dir.h"

namespace {

const char kQuestion[] = "\nPress D to download new firmware or  any other key to quit\n";

std::string after_banner(const std::string& out) {
  const size_t end = out.find('\n');
  return end == std::string::npos ? "" : out.substr(end + 1);
}

// A date-time word of today's local date, within the FAT ranges.
void expect_date_time_word(const Bytes& params) {
  ASSERT_GE(params.size(), 4u);
  const unsigned date = params[0] | params[1] << 8;
  const unsigned time = params[2] | params[3] << 8;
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

// A run of flasher in `folder` with the logger's line `line` as COM2 and no
// other link settings, answering the question with `key` (none: the input
// ends there).
ProgramRun flasher_run(const PseudoTerminal& line, const TempDir& folder, const std::vector<std::string>& args,
                       const std::string& key) {
  ProgramRun r;
  r.args = {program_path("flasher")};
  r.args.insert(r.args.end(), args.begin(), args.end());
  r.unset_env = {"QX_COM", "QX_MAXRATE", "QX_BAUDRATE", "QX_TSOHSTX", "QX_TCMDACK", "QX_TCMDRSP", "QX_TBYTBYT"};
  r.env = {{"QX_COM", "2"}, {"QX_COM2_DEVICE", line.slave_path()}};
  r.cwd = folder.path();
  if (!key.empty()) r.cues = {{kQuestion, key}};
  return r;
}

class Flasher : public testing::Test {
 protected:
  // Runs flasher against the scripted logger, with `env` added.
  ProgramResult run(std::vector<std::string> args, const std::string& key,
                    std::vector<std::pair<std::string, std::string>> env = {}) {
    EXPECT_TRUE(line.ok());
    ProgramRun r = flasher_run(line, dir, args, key);
    r.env.insert(r.env.end(), env.begin(), env.end());
    r.timeout_ms = 30000;
    logger.start();
    ProgramResult result = run_program(r);
    logger.stop();
    EXPECT_EQ(logger.bad_frames, 0);
    return result;
  }

  TempDir dir;
  PseudoTerminal line;
  ScriptedLogger logger{line};
};

TEST_F(Flasher, CopiesAnImageInBlocksOntoAFreshlyFormattedCard) {
  std::string image;
  for (int i = 0; i < 1300; ++i) image += static_cast<char>((i * 7 + i / 256) & 0xFF);
  write_file(dir.file("image.bin"), image);
  ProgramResult r = run({"image.bin", "NEWFW.BIN", "ignored"}, "d");

  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out.rfind("FLASHER V1.00 ", 0), 0u) << r.out;
  EXPECT_EQ(after_banner(r.out), std::string("QX_COM = 2 \n") + "old firmware version: QXL V1.23\n" + kQuestion +
                                     "checking master bootsector ...\n"
                                     "formatting card ...\n"
                                     "copying ...\n"
                                     "downloading ...\n"
                                     "processing ...\n"
                                     "new firmware version: QXL V2.00\n");
  EXPECT_EQ(logger.commands(), (Bytes{0x02, 0x0C, 0x0F, 0x14, 0x18, 0x18, 0x18, 0x1A, 0x09, 0x02}));
  for (size_t i = 0; i < logger.requests.size(); ++i) EXPECT_EQ(logger.requests[i][2], i + 1) << "sequence";
  // Sector 0 of slot 0 was read.
  EXPECT_EQ(logger.requests[1], (Bytes{0x0A, 0x00, 0x02, 0x0C, 0, 0, 0, 0, 0, 0, 0x0A ^ 0x02 ^ 0x0C}));
  ASSERT_EQ(logger.format_params.size(), 13u);
  expect_date_time_word(logger.format_params);
  EXPECT_EQ(Bytes(logger.format_params.begin() + 4, logger.format_params.end()),
            (Bytes{0, 'F', 'L', 'A', 'S', 'H', 'E', 'R', 0}));
  expect_date_time_word(Bytes(logger.requests[4].begin() + 4, logger.requests[4].end()));
  EXPECT_EQ(logger.file_name, "NEWFW.BIN");
  EXPECT_EQ(logger.blocks, (std::vector<size_t>{512, 512, 276}));
  EXPECT_EQ(std::string(logger.file_data.begin(), logger.file_data.end()), image);
  EXPECT_TRUE(logger.closed);
  EXPECT_TRUE(logger.taken);
}

TEST_F(Flasher, WithoutArgumentsSendsCardhostFwAndStatusTenFails) {
  // An empty CARDHOST.FW on a card that has its master boot sector.
  write_file(dir.file("CARDHOST.FW"), "");
  logger.sector0 = ScriptedLogger::boot_sector();
  logger.status_for[0x09] = 10;
  ProgramResult r = run({}, "D");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(after_banner(r.out), std::string("QX_COM = 2 \n") + "old firmware version: QXL V1.23\n" + kQuestion +
                                     "checking master bootsector ...\n"
                                     "copying \n"
                                     "downloading ...command error 10\n");
  EXPECT_EQ(logger.commands(), (Bytes{0x02, 0x0C, 0x14, 0x1A, 0x09}));
  EXPECT_EQ(logger.file_name, "CARDHOST.FW");
  EXPECT_TRUE(logger.closed);
}

TEST_F(Flasher, LongSourcePathIsCutTo15Characters) {
  // "firmware/image-v2.fw" has 20 characters; its first 15 name the file.
  ASSERT_EQ(mkdir(dir.file("firmware").c_str(), 0755), 0);
  write_file(dir.file("firmware/image-"), "xyz");
  logger.sector0 = ScriptedLogger::boot_sector();
  logger.status_for[0x09] = 4;  // ends the run before the 5-second wait
  ProgramResult r = run({"firmware/image-v2.fw"}, "D");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(logger.file_name, "firmware/image-");
  EXPECT_EQ(std::string(logger.file_data.begin(), logger.file_data.end()), "xyz");
  EXPECT_NE(r.out.find("copying .\ndownloading ...command error 4\n"), std::string::npos) << r.out;
}

TEST_F(Flasher, AnyKeyButDAborts) {
  for (const char* key : {"x", "\x1b", ""}) {
    SCOPED_TRACE(key[0] == 0 ? "end of input" : key);
    logger.requests.clear();
    ProgramResult r = run({}, key);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(after_banner(r.out),
              std::string("QX_COM = 2 \n") + "old firmware version: QXL V1.23\n" + kQuestion + "Download aborted.\n");
    EXPECT_EQ(logger.commands(), (Bytes{0x02}));
  }
}

TEST_F(Flasher, LoggerThatNeverAnswersGivesFiveReinsertRequests) {
  logger.silent = true;
  ProgramResult r = run({}, "D", {{"QX_TSOHSTX", "100"}});
  EXPECT_EQ(r.exit_code, 1);
  std::string expected = "QX_COM = 2 \nQX_TSOHSTX = 100 ms\n";
  for (int i = 0; i < 5; ++i) expected += "remove memorycard and insert it again\n";
  EXPECT_EQ(after_banner(r.out), expected);
}

TEST(FlasherFailures, EachStepEndsTheRunWithItsMessage) {
  const std::string prefix = std::string("QX_COM = 2 \nold firmware version: QXL V1.23\n") + kQuestion +
                             "checking master bootsector ...\n";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool boot_sector;
    std::map<uint8_t, uint8_t> status_for;
    std::string expected;
    Bytes commands;
  } cases[] = {
      {"format refused", {"fw.bin"}, false, {{0x0F, 3}},
       prefix + "formatting card ...\ncommand error 3\nerror formatting card\n", {0x02, 0x0C, 0x0F}},
      {"sector read refused", {"fw.bin"}, true, {{0x0C, 5}}, prefix + "command error 5\nerror formatting card\n",
       {0x02, 0x0C}},
      {"missing source", {"missing.bin"}, true, {}, prefix + "error opening source file\n", {0x02, 0x0C}},
      {"create refused", {"fw.bin", "T"}, true, {{0x14, 7}}, prefix + "command error 7\nerror opening target file\n",
       {0x02, 0x0C, 0x14}},
      // 600 characters do not fit one request frame: nothing is sent.
      {"target too long", {"fw.bin", std::string(600, 'n')}, true, {}, prefix + "error opening target file\n",
       {0x02, 0x0C}},
      {"file data refused", {"fw.bin"}, true, {{0x18, 9}}, prefix + "copying command error 9\n",
       {0x02, 0x0C, 0x14, 0x18}},
      // The current folder opens as a file but cannot be read: its (empty)
      // copy on the card is closed and not taken over as firmware.
      {"source unreadable", {".", "T"}, true, {}, prefix + "copying \nerror reading source file\n",
       {0x02, 0x0C, 0x14, 0x1A}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_file(dir.file("fw.bin"), "firmware");
    PseudoTerminal line;
    ScriptedLogger logger(line);
    if (c.boot_sector) logger.sector0 = ScriptedLogger::boot_sector();
    logger.status_for = c.status_for;
    ProgramRun r = flasher_run(line, dir, c.args, "D");
    r.timeout_ms = 20000;
    logger.start();
    ProgramResult result = run_program(r);
    logger.stop();
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(after_banner(result.out), c.expected);
    EXPECT_EQ(logger.commands(), c.commands);
  }
}

TEST(FlasherFailures, PortThatCannotBeOpened) {
  TempDir dir;
  ProgramRun r;
  r.args = {program_path("flasher")};
  r.unset_env = {"QX_COM", "QX_MAXRATE", "QX_BAUDRATE", "QX_TSOHSTX", "QX_TCMDACK", "QX_TCMDRSP", "QX_TBYTBYT"};
  r.env = {{"QX_COM1_DEVICE", dir.file("no-such-device")}};
  ProgramResult result = run_program(r);
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(after_banner(result.out), "error opening COM1:\n");
}

}  // namespace
