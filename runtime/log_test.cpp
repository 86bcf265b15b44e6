#include "runtime/log.h"

#include <fcntl.h>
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

#include "runtime/held_files.h"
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
    // A match spans 20 characters, the space after the seconds included; a malformed line is kept
    // whole, so the caller's comparison shows it too.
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
    // Must come before the scope ends: log_close() writes through log_line(), so quiet would
    // swallow "close logfile".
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
  // Read while the log is still open, so this holds only because log_line() flushes after each
  // line.
  EXPECT_EQ(without_stamps(read_file(path)), "open logfile\nnow\n");
}

TEST(Log, NamesThatOpenNothingOrFail) {
  TempDir dir;
  char cwd[4096];
  ASSERT_TRUE(getcwd(cwd, sizeof cwd));
  // Relative names now resolve inside the temporary folder, so a file wrongly created as "nul"
  // would show up in the emptiness check below.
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

// A held log (the desktop front end's temporary file) is appended to only
// while its name still leads to that file; a log named by the user may be
// a link, as ever.
TEST(Log, HeldLogOpensOnlyAsTheFileMade) {
  TempDir dir;
  const std::string log = dir.file("TmpLog");
  const std::string victim = dir.file("victim");
  write_file(victim, "precious\n");
  write_file(log, "");
  const int fd = open(log.c_str(), O_RDWR);
  ASSERT_TRUE(hold_file(log.c_str(), fd));
  {
    OperationScope operation;
    EXPECT_TRUE(log_open(log.c_str()));
  }
  EXPECT_EQ(without_stamps(read_file(log)), "open logfile\nclose logfile\n");

  ASSERT_EQ(unlink(log.c_str()), 0);
  ASSERT_EQ(symlink(victim.c_str(), log.c_str()), 0);
  {
    OperationScope operation;
    EXPECT_FALSE(log_open(log.c_str()));
  }
  ASSERT_EQ(unlink(log.c_str()), 0);
  write_file(log, "");  // the same name, another file
  {
    OperationScope operation;
    EXPECT_FALSE(log_open(log.c_str()));
  }
  EXPECT_EQ(read_file(log), "");
  EXPECT_EQ(read_file(victim), "precious\n");
  release_held_file(log.c_str());
  close(fd);

  const std::string link = dir.file("link.log");
  ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
  {
    OperationScope operation;
    EXPECT_TRUE(log_open(link.c_str()));
  }
  const std::string appended = read_file(victim);
  EXPECT_EQ(appended.rfind("precious\n", 0), 0u);
  EXPECT_EQ(without_stamps(appended.substr(9)), "open logfile\nclose logfile\n");
}

}  // namespace
