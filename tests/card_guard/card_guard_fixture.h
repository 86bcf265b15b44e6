// What the card guard tests share: a prepared card image in a fresh
// folder, the card programs run in that folder, and file systems mounted
// for one test (a small tmpfs, a read-only one, a loop device's).
#pragma once

#include <sys/mount.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace card_guard {

inline ProgramResult run_in(const std::string& folder, std::vector<std::string> args,
                            std::vector<std::pair<std::string, std::string>> env = {}) {
  ProgramRun run;
  run.args = std::move(args);
  run.args[0] = program_path(run.args[0]);
  run.env = std::move(env);
  run.cwd = folder;
  run.stdin_null = true;
  run.timeout_ms = 30000;
  return run_program(run);
}

// The output of a card program after its banner.
inline std::string after_banner(const std::string& out) {
  const size_t end = out.find('\n');
  return end == std::string::npos ? std::string() : out.substr(end + 1);
}

// A file system mounted on a new folder for the test's time.
class Mount {
 public:
  Mount(const std::string& source, const std::string& target, const char* type, unsigned long flags, const char* data)
      : target_(target) {
    mkdir(target.c_str(), 0777);
    mounted_ = mount(source.c_str(), target.c_str(), type, flags, data) == 0;
  }
  ~Mount() {
    if (mounted_) umount2(target_.c_str(), MNT_DETACH);
  }
  Mount(const Mount&) = delete;
  Mount& operator=(const Mount&) = delete;
  bool mounted() const { return mounted_; }

 private:
  std::string target_;
  bool mounted_ = false;
};

// A fresh folder with a prepared 1 MiB card image card.img, recorded with
// `data` when that is not empty; `before` holds its bytes, so that a test
// can tell that a refused run left it as it was.
struct CardFolder {
  TempDir dir;
  std::string card = dir.file("card.img");
  std::string before;

  explicit CardFolder(const std::string& data = "", unsigned megabytes = 1) {
    const ProgramResult made = run_in(
        dir.path(), {"qx-cardgen", "prepare", card, "--sectors", std::to_string(megabytes * 2048), "--master", "7"});
    EXPECT_EQ(made.exit_code, 0) << made.err;
    if (!data.empty()) {
      write_file(dir.file("data.bin"), data);
      const ProgramResult recorded = run_in(dir.path(), {"qx-cardgen", "record", card, dir.file("data.bin")});
      EXPECT_EQ(recorded.exit_code, 0) << recorded.err;
    }
    before = read_file(card);
  }
  bool card_unchanged() const { return read_file(card) == before; }
};

}  // namespace card_guard
