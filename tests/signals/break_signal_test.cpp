// SIGTERM, SIGINT and SIGHUP during an operation of the console programs:
// the operation ends as a user break (the log says so and is closed), and
// the program then ends by the signal. A reading says that its record file
// is incomplete; a preparation leaves no master sector of its own.
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "tests/link/logger_sim_process.h"
#include "tests/support/background_program.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr int kCardSectors = 2048;

class BreakSignal : public ::testing::Test {
 protected:
  // A card recorded to its end, served by the logger emulator at 115200
  // baud: a sector takes about 45 ms, so a reading runs long enough.
  void SetUp() override {
    ProgramRun prepare;
    // An old master number: a new preparation's differs from it.
    prepare.args = {program_path("qx-cardgen"),   "prepare",  card,        "--sectors",
                    std::to_string(kCardSectors), "--master", "0x12345678"};
    prepare.stdin_null = true;
    ASSERT_EQ(run_program(prepare).exit_code, 0);
    write_file(dir.file("data.txt"), std::string(size_t(kCardSectors) * 600, 'd'));
    ProgramRun record;
    record.args = {program_path("qx-cardgen"), "record", card, dir.file("data.txt")};
    record.stdin_null = true;
    run_program(record);
    ChildStreams streams;
    streams.input_pipe = true;
    // Each program is stopped in the middle of an exchange and the next one
    // starts at once. The emulator gives up the stopped program's request
    // after 50 ms without a byte, less than the 100 ms the next program
    // waits for STX after each SOH: with its default 200 ms every SOH would
    // count as one more byte of the abandoned request, and the next program
    // would give up after its 16 start-up tries.
    ASSERT_TRUE(start_logger_sim(sim, card, dir.file("com1"), "--watch-stdin",
                                 {"--baud", "115200", "--frame-timeout", "50"}, streams));
  }

  // Starts `program` through the logger and sends `sig` once `ready` shows
  // in its log; returns once it has ended.
  void interrupt(const std::string& program, std::vector<std::string> options, const std::string& ready, int sig) {
    ProgramStart start;
    start.args = {program_path(program), "driver=****CARDHOST", "prompt=0", "logfile=" + log};
    start.args.insert(start.args.end(), options.begin(), options.end());
    start.cwd = dir.path();
    start.env = link_env(dir.path());
    start.env.push_back({"QX_BAUDRATE", "115200"});
    start.unset_env = kUnsetLinkEnv;
    ASSERT_TRUE(run.start(start));
    ASSERT_TRUE(run.wait_until([&] { return read_file(log).find(ready) != std::string::npos; }, 30000))
        << read_file(log);
    run.send_signal(sig);
    ASSERT_TRUE(run.wait(20000)) << "the program did not end";
  }

  TempDir dir;
  std::string card = dir.file("card.img");
  std::string log = dir.file("run.log");
  BackgroundProgram sim;
  BackgroundProgram run;
};

TEST_F(BreakSignal, AReadingEndsAsAUserBreakAndSaysItsRecordFileIsIncomplete) {
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
    const std::string name = sig == SIGTERM ? "SIGTERM" : sig == SIGINT ? "SIGINT" : "SIGHUP";
    SCOPED_TRACE(name);
    unlink(log.c_str());
    const std::string records = dir.file("records.bin");
    interrupt("harvest", {"recordoutput=" + records}, " focus ", sig);
    EXPECT_EQ(run.end_signal(), sig);
    const std::string text = read_file(log);
    EXPECT_NE(text.find(" ERROR: user break\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" record file " + records + " is incomplete\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("records written"), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - 14), "close logfile\n") << text;
    EXPECT_EQ(run.error_output(), "harvest: " + name + ": the record file " + records + " is incomplete\n");
    // What was read stays; a binary file without its end-of-file record.
    const std::string bytes = read_file(records);
    ASSERT_GE(bytes.size(), 10u);
    EXPECT_NE(static_cast<unsigned char>(bytes[bytes.size() - 2]), 0xFF) << "no end-of-file record";
  }
}

TEST_F(BreakSignal, APreparationEndsAsAUserBreakWithoutItsMasterSector) {
  write_file(dir.file("comment.txt"), std::string(30000, 'c'));  // 61 comment sectors through the link
  interrupt("primer", {"protocol=0xBD4BA208", "comment=comment.txt"}, "master number is", SIGTERM);
  EXPECT_EQ(run.end_signal(), SIGTERM);
  const std::string text = read_file(log);
  EXPECT_NE(text.find(" ERROR: user break\n"), std::string::npos) << text;
  EXPECT_EQ(text.substr(text.size() - 14), "close logfile\n") << text;
  // Sector 1 does not carry this run's master sector: the card is not
  // taken as prepared (it is as before, or wiped).
  const size_t at = text.find("master number is 0x");
  ASSERT_NE(at, std::string::npos) << text;
  const uint32_t master = uint32_t(std::stoul(text.substr(at + 19, 8), nullptr, 16));
  const std::string sector1 = read_file(card).substr(512, 512);
  uint32_t stored = 0;
  for (int i = 3; i >= 0; --i) stored = (stored << 8) | static_cast<unsigned char>(sector1[size_t(i)]);
  EXPECT_FALSE(stored == master && sector1.compare(13, 17, "KOR CARD LAYOUT 1") == 0) << text;
}

}  // namespace
