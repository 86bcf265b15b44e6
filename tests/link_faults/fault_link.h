// For the link fault tests: the emulator's fault options for a rate of
// damaged bytes, card fixtures read or prepared directly for comparison,
// and the comparison of prepared cards.
#pragma once

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "cardformat/card_layout.h"
#include "tests/link/logger_sim_process.h"
#include "tests/link_faults/parallel_runs.h"
#include "tests/support/read_date.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

constexpr size_t kSector = 512;
constexpr uint32_t kCardSectors = 300;

// Emulator options for a line on which `rate` of the bytes, in both
// directions, are dropped, changed or held back (a third each). Held-back
// bytes wait up to 150 ms: some within the PC's byte time, some beyond it.
// The emulator gives up a stopped request (60 ms) before the PC gives up
// waiting for its ACK (100 ms), so the next SOH finds it listening.
inline std::vector<std::string> fault_args(double rate, uint64_t seed) {
  char third[32];
  std::snprintf(third, sizeof third, "%.6f", rate / 3);
  return {"--frame-timeout", "60",  "--seed",         std::to_string(seed),
          "--drop-rate",     third, "--corrupt-rate", third,
          "--delay-rate",    third, "--delay-ms",     "150"};
}

inline std::string run_folder(const TempDir& dir, size_t i) {
  std::string folder = dir.file("run" + std::to_string(i));
  mkdir(folder.c_str(), 0755);
  return folder;
}

inline ProgramResult run_direct(const std::string& folder, const std::string& program,
                                const std::vector<std::string>& args) {
  ProgramRun r;
  r.args.push_back(program_path(program));
  r.args.insert(r.args.end(), args.begin(), args.end());
  r.cwd = folder;
  r.stdin_null = true;
  r.timeout_ms = 30000;
  return run_program(r);
}

inline ParallelRun linked_run(const std::string& folder, const std::string& program,
                              const std::vector<std::string>& args) {
  ParallelRun r;
  r.args.push_back(program_path(program));
  r.args.insert(r.args.end(), args.begin(), args.end());
  r.cwd = folder;
  r.env = link_env(folder);
  r.unset_env = kUnsetLinkEnv;
  return r;
}

// Bytes that look like nothing in particular, the same for every seed.
inline std::string noise(size_t size, uint32_t seed) {
  std::string text(size, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (char& c : text) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = char(x >> 24);
  }
  return text;
}

inline std::vector<std::string> harvest_args(const std::string& driver) {
  return {"driver=" + driver,         "prompt=0",
          "logfile=harvest.log",      "format=raw",
          "recordoutput=records.dat", "optionoutput=options.txt",
          "commentoutput=comment.txt"};
}
inline const std::vector<std::string> kHarvestOutputs = {"records.dat", "options.txt", "comment.txt"};

inline std::vector<std::string> primer_args(const std::string& driver) {
  return {"driver=" + driver, "prompt=0",      "logfile=primer.log", "comment=comment.in",      "protocol=0xBD4BA208",
          "baudrate=19200",   "parameter=7E1", "timeout=250",        "memoryfull=overwrite_old"};
}

// The outcomes of runs through a faulty line.
struct Tally {
  size_t completed = 0;
  size_t failed = 0;
  size_t completed_with_retries = 0;
};

// Counts one run: a failure must say so on the console and in the log; any
// other run must have succeeded. True when the run completed, so that its
// outputs are to be compared.
inline bool count_outcome(const ProgramResult& r, const std::string& log, Tally* tally) {
  EXPECT_FALSE(r.timed_out) << "still running after two minutes";
  if (r.exit_code == 1) {
    ++tally->failed;
    EXPECT_NE(r.out.find("ERROR: "), std::string::npos) << r.out;
    EXPECT_NE(log.find("ERROR: "), std::string::npos) << log;
    return false;
  }
  EXPECT_EQ(r.exit_code, 0) << r.out;
  if (r.exit_code != 0) return false;
  ++tally->completed;
  if (log.find("ERROR: ") != std::string::npos) ++tally->completed_with_retries;
  return true;
}

inline size_t count_of(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + part.size())) ++n;
  return n;
}

// A card that primer prepared through `linked` is the card it prepares
// directly, but for the master number: that is the time of the preparation,
// so the direct card's sectors that carry its master number are compared
// with the linked card's master number put in (and sealed again).
inline ::testing::AssertionResult same_preparation(const std::string& direct_image, const std::string& linked_image) {
  std::string direct = read_file(direct_image);
  std::string linked = read_file(linked_image);
  if (direct.size() != linked.size() || direct.size() < 2 * kSector) {
    return ::testing::AssertionFailure() << "image sizes " << direct.size() << " and " << linked.size();
  }
  auto bytes = [](std::string& s, size_t sector) { return reinterpret_cast<uint8_t*>(&s[sector * kSector]); };
  const uint32_t direct_master = get_u32(bytes(direct, kMasterSector));
  const uint32_t linked_master = get_u32(bytes(linked, kMasterSector));
  for (size_t n = 0; n < direct.size() / kSector; ++n) {
    uint8_t* d = bytes(direct, n);
    if (n != kReservedSector && get_u32(d) == direct_master && sector_checksum(d) == 0) {
      put_u32(d, linked_master);
      seal_sector(d);
    }
    const uint8_t* l = bytes(linked, n);
    for (size_t i = 0; i < kSector; ++i) {
      if (d[i] != l[i]) {
        return ::testing::AssertionFailure() << "sector " << n << " differs at offset " << i << ": " << unsigned(l[i])
                                             << " instead of " << unsigned(d[i]);
      }
    }
  }
  return ::testing::AssertionSuccess();
}
