// primer through a logger whose line drops, changes and holds back bytes:
// a preparation that ends with exit status 0 left the card that primer
// writes directly (but for the master number, the time of preparation);
// every other one ended with status 1 and an "ERROR: " message.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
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
  std::printf("rate %.1f %%: %zu preparations completed (%zu after retries), %zu failed\n", rate * 100, tally.completed,
              tally.completed_with_retries, tally.failed);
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
// read-back finds it and the sector is written again: the log notes it,
// and only a sector that stays wrong is an error that fails the run.
TEST(PrimerThroughFaultyLink, WriteTakenWithWrongDataIsWrittenAgain) {
  TempDir dir;
  write_file(dir.file("comment.in"), noise(1200, 8));
  write_file(dir.file("direct.img"), std::string(kCardSectors * kSector, '\0'));
  ASSERT_EQ(run_direct(dir.path(), "primer", primer_args("direct.img")).exit_code, 0);
  struct Case {
    const char* damaged;
    int exit_code;
    std::vector<const char*> rewritten;  // sectors logged as written again
  };
  // Requests 1-5 open the card, 6 reads sector 0; then each write is
  // followed by its read-back.
  const Case cases[] = {
      // 7, the first write of sector 0 (9 writes it again); 11, the first
      // of sector 1 (13 again); 15, the first of the first comment sector.
      {"7,11,15", 0, {"0", "1", "2"}},
      // Every write of sector 0 is taken wrong: after the third the
      // preparation fails.
      {"7,9,11", 1, {"0", "0"}},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.damaged);
    const std::string folder = run_folder(dir, i);
    write_file(folder + "/comment.in", read_file(dir.file("comment.in")));
    write_file(folder + "/card.img", std::string(kCardSectors * kSector, '\0'));
    std::vector<ProgramResult> results;
    {
      LoggerSim sim(folder, folder + "/card.img",
                    {"--frame-timeout", "60", "--xor-pass", c.damaged, "--xor-pass-at", "40"});
      ASSERT_TRUE(sim.running());
      results = run_in_parallel({linked_run(folder, "primer", primer_args("****CARDHOST"))}, 60000);
    }
    const ProgramResult& r = results[0];
    ASSERT_EQ(r.exit_code, c.exit_code) << r.out;
    const std::string log = read_file(folder + "/primer.log");
    size_t rewrites = 0;
    for (const char* sector : {"0", "1", "2"}) {
      const size_t n = count_of(log, std::string(" verify error at sector ") + sector + ", written again\n");
      EXPECT_EQ(n, size_t(std::count(c.rewritten.begin(), c.rewritten.end(), std::string(sector)))) << log;
      rewrites += n;
    }
    EXPECT_EQ(rewrites, c.rewritten.size()) << log;
    if (c.exit_code == 0) {
      EXPECT_TRUE(same_preparation(dir.file("direct.img"), folder + "/card.img"));
      EXPECT_EQ(count_of(log, "ERROR: "), 0u) << log;
      EXPECT_EQ(count_of(r.out, "ERROR: "), 0u) << r.out;
    } else {
      EXPECT_NE(r.out.find("ERROR: verify error at sector 0\nERROR: writing reserved sector\n"), std::string::npos)
          << r.out;
      EXPECT_EQ(count_of(log, "ERROR: "), 2u) << log;
    }
  }
}

}  // namespace
