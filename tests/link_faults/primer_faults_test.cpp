// primer through a logger whose line drops, changes and holds back bytes:
// a preparation that ends with exit status 0 left the card that primer
// writes directly (but for the master number, the time of preparation);
// every other one ended with status 1 and an "ERROR: " message.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tests/link/logger_sim_process.h"
#include "tests/link_faults/fault_link.h"

namespace {

// A comment of 121 sectors: with the reserved, master and first data
// sectors, 124 sector writes per preparation, each read back.
constexpr size_t kCommentBytes = 60000;

void prepare_through_faults(double rate, const std::vector<uint64_t>& seeds, Tally* out = nullptr) {
  TempDir dir;
  Tally tally;
  write_file(dir.file("comment.in"), noise(kCommentBytes, 7));
  write_file(dir.file("direct.img"), std::string(kCardSectors * kSector, '\0'));
  ProgramResult direct = run_direct(dir.path(), "primer", primer_args("direct.img"));
  ASSERT_EQ(direct.exit_code, 0) << direct.out;

  std::vector<std::string> folders;
  std::vector<std::unique_ptr<LoggerSim>> sims;
  std::vector<ParallelRun> runs;
  for (size_t i = 0; i < seeds.size(); ++i) {
    folders.push_back(run_folder(dir, i));
    write_file(folders[i] + "/comment.in", read_file(dir.file("comment.in")));
    write_file(folders[i] + "/card.img", std::string(kCardSectors * kSector, '\0'));
    sims.push_back(std::make_unique<LoggerSim>(folders[i], folders[i] + "/card.img", fault_args(rate, seeds[i])));
    EXPECT_TRUE(sims[i]->running());
    runs.push_back(linked_run(folders[i], "primer", primer_args("****CARDHOST")));
  }
  std::vector<ProgramResult> results = run_in_parallel(runs, 120000);
  sims.clear();  // the emulators have written everything to the images

  for (size_t i = 0; i < seeds.size(); ++i) {
    SCOPED_TRACE("seed " + std::to_string(seeds[i]));
    const ProgramResult& r = results[i];
    const std::string log = read_file(folders[i] + "/primer.log");
    if (!count_outcome(r, log, &tally)) continue;
    EXPECT_TRUE(same_preparation(dir.file("direct.img"), folders[i] + "/card.img"));
  }
  std::printf("rate %.1f %%: %zu preparations completed (%zu after retries), %zu failed\n", rate * 100,
              tally.completed, tally.completed_with_retries, tally.failed);
  if (out) *out = tally;
}

TEST(PrimerThroughFaultyLink, OneInAThousandBytes) {
  Tally tally;
  prepare_through_faults(0.001, {41, 42, 43, 44}, &tally);
  EXPECT_GE(tally.completed, 1u);
  EXPECT_GE(tally.completed_with_retries, 1u);
}

TEST(PrimerThroughFaultyLink, OneInAHundredBytes) { prepare_through_faults(0.01, {51, 52, 53}); }

TEST(PrimerThroughFaultyLink, FiveInAHundredBytes) { prepare_through_faults(0.05, {61, 62, 63}); }

// A write frame that arrives with two bytes changed alike passes the frame
// check, and the logger stores the wrong data and answers success. The
// read-back finds it and the sector is written again.
TEST(PrimerThroughFaultyLink, WriteTakenWithWrongDataIsWrittenAgain) {
  TempDir dir;
  write_file(dir.file("comment.in"), noise(1200, 8));
  write_file(dir.file("direct.img"), std::string(kCardSectors * kSector, '\0'));
  ASSERT_EQ(run_direct(dir.path(), "primer", primer_args("direct.img")).exit_code, 0);
  const std::string folder = run_folder(dir, 0);
  write_file(folder + "/comment.in", read_file(dir.file("comment.in")));
  write_file(folder + "/card.img", std::string(kCardSectors * kSector, '\0'));
  std::vector<ProgramResult> results;
  {
    // Requests 1-5 open the card, 6 reads sector 0; then each write is
    // followed by its read-back. Damaged: 7, the first write of sector 0
    // (9 writes it again); 11, the first of sector 1 (13 again); 15, the
    // first of the first comment sector.
    LoggerSim sim(folder, folder + "/card.img",
                  {"--frame-timeout", "60", "--xor-pass", "7,11,15", "--xor-pass-at", "40"});
    ASSERT_TRUE(sim.running());
    results = run_in_parallel({linked_run(folder, "primer", primer_args("****CARDHOST"))}, 60000);
  }
  ASSERT_EQ(results[0].exit_code, 0) << results[0].out;
  EXPECT_TRUE(same_preparation(dir.file("direct.img"), folder + "/card.img"));
  const std::string log = read_file(folder + "/primer.log");
  for (const char* sector : {"0", "1", "2"}) {
    EXPECT_EQ(count_of(log, std::string("ERROR: verify error at sector ") + sector + "\n"), 1u) << log;
  }
  EXPECT_EQ(count_of(log, "ERROR: "), 3u) << log;
}

}  // namespace
