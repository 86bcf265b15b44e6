// harvest through a logger whose line drops, changes and holds back bytes:
// a reading that ends with exit status 0 gave exactly the files of a direct
// reading of the same card; every other reading ended with status 1 and an
// "ERROR: " message.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tests/link/logger_sim_process.h"
#include "tests/link_faults/fault_link.h"

namespace {

// A ring card of 300 sectors whose recording has wrapped, with a comment of
// seven sectors, read once directly for the expected files.
void recorded_card(const TempDir& dir) {
  write_file(dir.file("card.img"), std::string(kCardSectors * kSector, '\0'));
  write_file(dir.file("comment.in"), noise(3000, 1));
  write_file(dir.file("data.bin"), noise(200000, 2));
  ProgramResult primer = run_direct(dir.path(), "primer", primer_args("card.img"));
  ASSERT_EQ(primer.exit_code, 0) << primer.out;
  ProgramResult record = run_direct(dir.path(), "qx-cardgen", {"record", "card.img", "data.bin", "--seed", "4"});
  ASSERT_EQ(record.exit_code, 0) << record.out << record.err;
  ProgramResult direct = run_direct(dir.path(), "harvest", harvest_args("card.img"));
  ASSERT_EQ(direct.exit_code, 0) << direct.out;
  // The wrapped recording: the reading does not start at the first data sector.
  ASSERT_EQ(read_file(dir.file("harvest.log")).find("start 9\n"), std::string::npos);
}

// Reads the card through an emulator per seed, all at the same time.
void read_through_faults(double rate, const std::vector<uint64_t>& seeds, Tally* out = nullptr) {
  TempDir dir;
  Tally tally;
  recorded_card(dir);
  if (::testing::Test::HasFatalFailure()) return;
  const std::string card = read_file(dir.file("card.img"));

  std::vector<std::string> folders;
  std::vector<std::unique_ptr<LoggerSim>> sims;
  std::vector<ParallelRun> runs;
  for (size_t i = 0; i < seeds.size(); ++i) {
    folders.push_back(run_folder(dir, i));
    write_file(folders[i] + "/card.img", card);
    sims.push_back(std::make_unique<LoggerSim>(folders[i], folders[i] + "/card.img", fault_args(rate, seeds[i])));
    EXPECT_TRUE(sims[i]->running());
    runs.push_back(linked_run(folders[i], "harvest", harvest_args("****CARDHOST")));
  }
  std::vector<ProgramResult> results = run_in_parallel(runs, 120000);

  for (size_t i = 0; i < seeds.size(); ++i) {
    SCOPED_TRACE("seed " + std::to_string(seeds[i]));
    const ProgramResult& r = results[i];
    const std::string log = read_file(folders[i] + "/harvest.log");
    // The card is only read: the emulator's image is untouched.
    EXPECT_TRUE(read_file(folders[i] + "/card.img") == card);
    if (!count_outcome(r, log, &tally)) continue;
    for (const std::string& name : kHarvestOutputs) {
      EXPECT_TRUE(without_read_date(read_file(folders[i] + "/" + name)) == without_read_date(read_file(dir.file(name))))
          << name << " differs from the direct reading";
    }
  }
  std::printf("rate %.1f %%: %zu readings completed (%zu after retries), %zu failed\n", rate * 100, tally.completed,
              tally.completed_with_retries, tally.failed);
  if (out) *out = tally;
}

TEST(HarvestThroughFaultyLink, OneInAThousandBytes) {
  Tally tally;
  read_through_faults(0.001, {11, 12, 13, 14}, &tally);
  // Nearly every reading survives this line; the faults struck on the way.
  EXPECT_GE(tally.completed, 1u);
  EXPECT_GE(tally.completed_with_retries, 1u);
}

TEST(HarvestThroughFaultyLink, OneInAHundredBytes) { read_through_faults(0.01, {21, 22, 23}); }

TEST(HarvestThroughFaultyLink, FiveInAHundredBytes) { read_through_faults(0.05, {31, 32, 33}); }

}  // namespace
