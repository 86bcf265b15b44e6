// `cardsize` on one recorded card through the three back ends that can hold
// it: the image file itself, the logger emulator over a pseudo-terminal and
// the PC Card driver emulator. Each reading uses exactly the first
// `cardsize` sectors, so all three give the same records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/kordriver/kor_sim_process_testing.h"
#include "tests/link/logger_sim_process.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr int kCardSectors = 2048;
constexpr int kCardSize = 300;

ProgramResult run_quietly(ProgramRun run) {
  run.stdin_null = true;
  run.timeout_ms = 60000;
  return run_program(run);
}

TEST(Cardsize, EveryBackEndReadsTheSameFirstSectors) {
  TempDir dir;
  const std::string card = dir.file("card.img");
  {
    ProgramRun prepare;
    prepare.args = {program_path("qx-cardgen"), "prepare", card, "--sectors", std::to_string(kCardSectors)};
    ASSERT_EQ(run_quietly(prepare).exit_code, 0);
    // More than the whole card holds: the recording runs to its last sector.
    std::string data;
    for (int i = 0; data.size() < size_t(kCardSectors) * 600; ++i)
      data += "line " + std::to_string(i) + " of the run\n";
    write_file(dir.file("data.txt"), data);
    ProgramRun record;
    record.args = {program_path("qx-cardgen"), "record", card, dir.file("data.txt")};
    run_quietly(record);  // ends with "card is full"
  }

  const std::string cardsize = "cardsize=" + std::to_string(kCardSize);
  auto harvest = [&](const std::string& tag, const std::string& driver,
                     std::vector<std::pair<std::string, std::string>> env) {
    ProgramRun run;
    run.args = {program_path("harvest"),
                "driver=" + driver,
                cardsize,
                "prompt=0",
                "format=raw",
                "logfile=" + tag + ".log",
                "recordoutput=" + tag + ".raw"};
    run.cwd = dir.path();
    run.env = std::move(env);
    run.unset_env = kUnsetLinkEnv;
    const ProgramResult result = run_quietly(run);
    EXPECT_EQ(result.exit_code, 0) << tag << "\n" << result.out;
    return read_file(dir.file(tag + ".log"));
  };

  const std::string image_log = harvest("image", "card.img", {});
  std::string logger_log;
  {
    LoggerSim logger(dir.path(), card);
    ASSERT_TRUE(logger.running());
    logger_log = harvest("logger", "****CARDHOST", link_env(dir.path()));
  }
  std::string driver_log;
  {
    KorSimProcess driver;
    ASSERT_TRUE(
        driver.start(program_path("qx-kor-sim"), {"--dir", dir.path(), "--device", "pellix97", "--card", "0=" + card}))
        << driver.error();
    driver_log = harvest("driver", "\\\\.\\pellix97", {{"QX_KOR_DIR", dir.path()}});
  }

  // The newest sector within the used part is its last one, cardsize - 1.
  const std::string focus = " focus " + std::to_string(kCardSize - 1) + "/" + std::to_string(kCardSize) + "@";
  for (const std::string& log : std::vector<std::string>{image_log, logger_log, driver_log}) {
    EXPECT_NE(log.find(focus), std::string::npos) << log;
  }
  const std::string used = " used capacity " + std::to_string(kCardSize) + " sectors\n";
  EXPECT_NE(logger_log.find(used), std::string::npos) << logger_log;
  EXPECT_NE(driver_log.find(used), std::string::npos) << driver_log;

  const std::string records = read_file(dir.file("image.raw"));
  // The data sectors 2 to cardsize - 1 hold a bit under 500 bytes each.
  EXPECT_GT(records.size(), size_t(kCardSize - 3) * 480);
  EXPECT_LT(records.size(), size_t(kCardSize - 2) * 500);
  EXPECT_EQ(read_file(dir.file("data.txt")).compare(0, records.size(), records), 0);
  // Compared whole, but not printed: a difference is a whole card long.
  EXPECT_TRUE(read_file(dir.file("logger.raw")) == records) << logger_log;
  EXPECT_TRUE(read_file(dir.file("driver.raw")) == records) << driver_log;
}

}  // namespace
