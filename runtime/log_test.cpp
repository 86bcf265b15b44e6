#include "runtime/log.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
// GCC 12 with the sanitizers warns that std::regex's compiler moves a
// std::function that may be uninitialized: a false positive inside the
// standard header, so it is silenced for that header alone.
#ifndef __clang__
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <regex>
#ifndef __clang__
#pragma GCC diagnostic pop
#endif
#include <string>

#include "runtime/operation.h"
#include "runtime/user_port.h"
#include "runtime/user_port_fake.h"
#include "tests/support/temp_dir.h"

namespace {

// The log's lines without their time stamps; fails when a stamp is malformed.
std::string without_stamps(const std::string& text) {
  static const std::regex stamp(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d )");
  std::string out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    std::smatch m;
    EXPECT_TRUE(std::regex_search(line, m, stamp)) << line;
    out += m.empty() ? line : line.substr(size_t(m.length(0)));
    out += '\n';
    start = end + 1;
  }
  return out;
}

TEST(Log, RunsAppendBlocksOfTimeStampedLines) {
  TempDir dir;
  std::string path = dir.file("run.log");
  FakeUserPort port;
  for (int run = 1; run <= 2; ++run) {
    OperationScope operation;
    ASSERT_TRUE(log_open(path.c_str()));
    EXPECT_TRUE(log_is_open());
    log_line("run %d", run);
    error_message("went %s", "wrong");
    set_quiet(true);
    log_line("hidden");
    error_message("hidden too");
    set_quiet(false);
  }
  EXPECT_FALSE(log_is_open());
  EXPECT_EQ(without_stamps(read_file(path)),
            "open logfile\nrun 1\nERROR: went wrong\nclose logfile\n"
            "open logfile\nrun 2\nERROR: went wrong\nclose logfile\n");
  EXPECT_EQ(port.errors, (std::vector<std::string>{"went wrong", "went wrong"}));
}

TEST(Log, EachLineReachesTheFileAtOnce) {
  TempDir dir;
  std::string path = dir.file("flush.log");
  OperationScope operation;
  ASSERT_TRUE(log_open(path.c_str()));
  log_line("now");
  EXPECT_EQ(without_stamps(read_file(path)), "open logfile\nnow\n");
}

TEST(Log, NamesThatOpenNothingOrFail) {
  TempDir dir;
  char cwd[4096];
  ASSERT_TRUE(getcwd(cwd, sizeof cwd));
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  FakeUserPort port;
  {
    OperationScope operation;
    EXPECT_TRUE(log_open(""));
    EXPECT_FALSE(log_is_open());
    EXPECT_TRUE(log_open("nul"));  // the null device, in any case
    EXPECT_TRUE(log_is_open());
    log_line("discarded");
  }
  {
    OperationScope operation;
    EXPECT_FALSE(log_open("missing/folder.log"));
    EXPECT_FALSE(log_is_open());
  }
  ASSERT_EQ(chdir(cwd), 0);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "no file was created";
  EXPECT_TRUE(port.errors.empty());  // a failed open reports nothing itself
}

}  // namespace
