// primer and harvest on a card in a PC Card slot: the programs reach the
// card through the driver emulator's device, and what they write and read
// there is what they write and read on the card's image directly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/cardwriter/card_recording_testing.h"
#include "sim/kordriver/kor_sim_process_testing.h"
#include "tests/support/read_date.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

// After C++ escaping the option reads driver=\\.\Pellix97. The emulator is started with the name
// in lower case, so the tests also rely on the name matching without regard to case.
constexpr char kDevice[] = "driver=\\\\.\\Pellix97";
constexpr uint32_t kSectors = 600;

// A test writes the card image first, then calls start() to put it into the emulator, then run()
// for each program.
class KorDriverPrograms : public ::testing::Test {
 protected:
  // The fixed arguments go in front, so a test's extra ones, such as --protect 0, follow the card
  // they refer to.
  void start(std::vector<std::string> args) {
    args.insert(args.begin(), {"--dir", dir.path(), "--device", "pellix97", "--card", "0=" + card});
    ASSERT_TRUE(sim.start(program_path("qx-kor-sim"), args)) << sim.error();
  }

  ProgramResult run(const std::string& program, std::vector<std::string> args) {
    ProgramRun r;
    r.args.push_back(program_path(program));
    r.args.insert(r.args.end(), args.begin(), args.end());
    r.cwd = dir.path();
    r.stdin_null = true;
    // The same folder that start() passes as --dir, so program and emulator meet there.
    r.env = {{"QX_KOR_DIR", dir.path()}};
    r.timeout_ms = 20000;
    return run_program(r);
  }

  TempDir dir;
  // Built from dir, so it has to be declared after it. As the last member, sim is destroyed first,
  // while the folder object still exists.
  std::string card = dir.file("card.img");
  KorSimProcess sim;
};

TEST_F(KorDriverPrograms, PrimerThenHarvestThroughTheDriverMatchTheImageDirectly) {
  write_file(card, std::string(kSectors * 512, '\x5A'));
  std::string comment;
  // 900 letters, more than one 512-byte sector holds, so the comment has to survive being spread
  // over sectors.
  for (int i = 0; i < 900; ++i) comment += char('A' + i % 26);
  write_file(dir.file("comment.txt"), comment);
  start({});

  ProgramResult prepared =
      run("primer", {kDevice, "prompt=0", "logfile=primer.log", "comment=comment.txt", "baudrate=19200",
                     "parameter=7E1", "protocol=0x3D4BA389", "memoryfull=overwrite_old"});
  ASSERT_EQ(prepared.exit_code, 0) << prepared.out;
  std::string primer_log = read_file(dir.file("primer.log"));
  EXPECT_NE(primer_log.find(" Pellix97 V2.05 (API V1.10)\n"), std::string::npos) << primer_log;
  // 600 sectors of 512 bytes are 307200 bytes, shown as 0.3 MB.
  EXPECT_NE(primer_log.find(" capacity 600 sectors (approx. 0.3 MB)\n"), std::string::npos) << primer_log;

  // The logger records past the end of the card, so the reading wraps round.
  {
    // Record lengths run from 40 to 339 bytes. 3000 records add up to 568500 bytes, well over the
    // card's 307200, which forces the wrap.
    const cardwriter::ImageRecording recorded =
        cardwriter::record_on_image(card, 3000, [](int i) { return std::string(size_t(40 + i % 300), char(i)); });
    ASSERT_EQ(recorded.error, "");
    EXPECT_GT(recorded.newest_sequence, recorded.sector_count) << "the recording wrapped round";
  }

  // Raw records: the binary file would carry the option text with its read date.
  const std::vector<std::string> outputs = {"format=raw", "filter=all"};
  for (const char* via : {"driver", "image"}) {
    // The tag keeps the two readings' output files apart and picks the driver option.
    std::string tag = via;
    std::vector<std::string> args = {tag == "driver" ? std::string(kDevice) : "driver=card.img", "prompt=0",
                                     "recordoutput=" + tag + ".dat", "optionoutput=" + tag + ".ini",
                                     "commentoutput=" + tag + ".cmt"};
    args.insert(args.end(), outputs.begin(), outputs.end());
    ProgramResult read = run("harvest", args);
    ASSERT_EQ(read.exit_code, 0) << tag << "\n" << read.out;
  }
  // Without a minimum size, two empty record files would pass the comparison that follows.
  EXPECT_GT(read_file(dir.file("image.dat")).size(), 100000u);
  EXPECT_EQ(read_file(dir.file("driver.dat")), read_file(dir.file("image.dat")));
  EXPECT_EQ(without_read_date(read_file(dir.file("driver.ini"))), without_read_date(read_file(dir.file("image.ini"))));
  EXPECT_EQ(read_file(dir.file("driver.cmt")), comment);
  EXPECT_EQ(read_file(dir.file("image.cmt")), comment);
}

TEST_F(KorDriverPrograms, WriteProtectedCardIsRefusedForPreparingAndForReading) {
  write_file(card, std::string(kSectors * 512, '\x5A'));
  start({"--protect", "0"});
  for (const char* program : {"primer", "harvest"}) {
    // Each program gets an option that it knows, so the run gets past option checking to the card.
    std::string program_option = std::string(program) == "primer" ? "protocol=0x3D4BA389" : "recordoutput=out.dat";
    ProgramResult r = run(program, {kDevice, "prompt=0", program_option});
    EXPECT_EQ(r.exit_code, 1) << program;
    // Searched as one string, so the reason has to stand directly before the open failure.
    EXPECT_NE(r.out.find("ERROR: card is write-protected\nERROR: opening PC Card on \\\\.\\Pellix97\n"),
              std::string::npos)
        << program << "\n"
        << r.out;
  }
  // The fill pattern has to be intact: primer must give up before writing a sector.
  EXPECT_EQ(read_file(card), std::string(kSectors * 512, '\x5A'));
}

TEST_F(KorDriverPrograms, MissingDeviceFailsTheOpen) {
  // start() is not called here, so no emulator is running for this test.
  ProgramResult r = run("harvest", {"driver=\\\\.\\nosuchdriver", "prompt=0", "recordoutput=out.dat"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("ERROR: opening PC Card on \\\\.\\nosuchdriver\n"), std::string::npos) << r.out;
}

}  // namespace
