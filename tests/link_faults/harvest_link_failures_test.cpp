// Two places where harvest, reading through the logger, can take a damaged
// or failed transfer for the card's contents and still end with status 0.
// Each test sets up the one transfer that goes wrong and asks for the right
// outcome: the files of a direct reading, or a reported failure (rather
// than a wrong baud rate in the option file, or a record file cut short at
// the sector before the one that could not be read).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/link/logger_sim_process.h"
#include "tests/link_faults/fault_link.h"

namespace {

// A straight recording on 300 sectors: comment in sectors 2-8, data from
// sector 9 to 252.
void straight_card(const TempDir& dir) {
  write_file(dir.file("card.img"), std::string(kCardSectors * kSector, '\0'));
  write_file(dir.file("comment.in"), noise(3000, 1));
  write_file(dir.file("data.bin"), noise(120000, 3));
  std::vector<std::string> args = primer_args("card.img");
  args.back() = "memoryfull=stop_logger";
  ASSERT_EQ(run_direct(dir.path(), "primer", args).exit_code, 0);
  ProgramResult record = run_direct(dir.path(), "qx-cardgen", {"record", "card.img", "data.bin", "--seed", "4"});
  ASSERT_EQ(record.exit_code, 0) << record.out << record.err;
  ASSERT_EQ(run_direct(dir.path(), "harvest", harvest_args("card.img")).exit_code, 0);
}

// Reads the card through an emulator with `faults`; the reading must give
// the direct reading's files or fail with a message.
void read_must_not_mislead(const std::vector<std::string>& faults) {
  TempDir dir;
  straight_card(dir);
  if (::testing::Test::HasFatalFailure()) return;
  const std::string folder = run_folder(dir, 0);
  write_file(folder + "/card.img", read_file(dir.file("card.img")));
  std::vector<std::string> args = {"--frame-timeout", "60"};
  args.insert(args.end(), faults.begin(), faults.end());
  LoggerSim sim(folder, folder + "/card.img", args);
  ASSERT_TRUE(sim.running());
  ProgramResult r = run_in_parallel({linked_run(folder, "harvest", harvest_args("****CARDHOST"))}, 60000)[0];
  if (r.exit_code == 1) {
    EXPECT_NE(r.out.find("ERROR: "), std::string::npos) << r.out;
    return;
  }
  ASSERT_EQ(r.exit_code, 0) << r.out;
  for (const std::string& name : kHarvestOutputs) {
    EXPECT_TRUE(without_read_date(read_file(folder + "/" + name)) == without_read_date(read_file(dir.file(name))))
        << name << " differs from the direct reading";
  }
}

// Request 7 reads the master sector (after the five of the open and the
// reserved sector). Two bytes of its baud rate arrive changed alike, which
// the frame check lets through and the signature test does not see; the
// sector's word sum does.
TEST(HarvestLinkFailures, MasterSectorDamagedOnTheLine) {
  read_must_not_mislead({"--xor-pass", "7", "--xor-pass-at", "46"});
}

// Requests 8-14 read the comment, 15 the first data sector; the search's
// probe of sector 265 (unwritten) takes 16-18, and its probe of sector 137,
// part of the recording, takes 19 on. That sector cannot be read in any of
// its 3 x 10 attempts: the search must not take it for an unwritten one.
TEST(HarvestLinkFailures, FocusProbeThatCannotBeRead) { read_must_not_mislead({"--fail-status", "19-48"}); }

}  // namespace
