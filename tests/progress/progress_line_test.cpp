// The console programs' progress line: at a terminal (a pseudo-terminal
// as standard output) under the program's own lines, fitted to the
// terminal's width; to a pipe, or with QX_PROGRESS=0, not a byte of it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "sim/cardwriter/card_writer.h"
#include "sim/cardwriter/sector_sink.h"
#include "tests/link/logger_sim_process.h"
#include "tests/support/pseudo_terminal.h"
#include "tests/support/run_program.h"
#include "tests/support/std_regex.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace {

constexpr int kColumns = 72;

// Where the terminal is resized while the program runs: once `after` has
// appeared in its output, to `columns`.
struct Resize {
  std::string after;
  int columns = 0;
};

// Runs `args` with standard output on a new pseudo-terminal of `columns`
// columns (standard input from `input`, standard error /dev/null;
// TERM=xterm unless `env` sets it) and returns what the terminal got, with
// its line ends as the program wrote them.
std::string run_at_terminal(const std::vector<std::string>& args,
                            const std::vector<std::pair<std::string, std::string>>& env, const std::string& cwd,
                            int columns = kColumns, const Resize& resize = {}, const std::string& input = "/dev/null") {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  EXPECT_GE(master, 0);
  EXPECT_EQ(grantpt(master), 0);
  EXPECT_EQ(unlockpt(master), 0);
  const int slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  EXPECT_GE(slave, 0);
  termios mode{};
  tcgetattr(slave, &mode);
  mode.c_oflag &= ~tcflag_t(OPOST);  // the bytes as written, no CR added
  tcsetattr(slave, TCSANOW, &mode);
  winsize size{};
  size.ws_col = (unsigned short)columns;
  size.ws_row = 24;
  ioctl(master, TIOCSWINSZ, &size);

  std::vector<std::string> environment = {"TERM=xterm"};
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    bool replaced = entry.rfind("QX_PROGRESS=", 0) == 0 || entry.rfind("TERM=", 0) == 0;
    for (const auto& [name, value] : env) replaced = replaced || entry.rfind(name + "=", 0) == 0;
    if (!replaced) environment.push_back(entry);
  }
  for (const auto& [name, value] : env) {
    if (name == "TERM") environment.erase(environment.begin());
    environment.push_back(name + "=" + value);
  }
  std::vector<char*> envp, argv;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args_copy = args;
  for (std::string& a : args_copy) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, slave, 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // The program starts in `cwd`; the test's own folder stays as it is.
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  pid_t pid = -1;
  EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(slave);

  std::string out;
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 20000) <= 0) break;
    char buffer[4096];
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;  // EIO once the program has ended
    out.append(buffer, size_t(n));
    if (resize.columns != 0 && size.ws_col != resize.columns && out.find(resize.after) != std::string::npos) {
      size.ws_col = (unsigned short)resize.columns;
      ioctl(master, TIOCSWINSZ, &size);  // the program gets SIGWINCH
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  close(master);
  return out;
}

// The progress lines drawn, without their control sequences.
std::vector<std::string> progress_lines(const std::string& out) {
  std::vector<std::string> found;
  const std::string begin = "\033D\0337\r", end = "\033[J\0338\033M";
  for (size_t at = out.find(begin); at != std::string::npos; at = out.find(begin, at + 1)) {
    const size_t to = out.find(end, at + begin.size());
    if (to == std::string::npos) break;
    found.push_back(out.substr(at + begin.size(), to - at - begin.size()));
  }
  return found;
}

// What is left of the output without the progress line's drawing and
// erasing: the program's own bytes.
std::string without_progress(std::string out) {
  const std::string begin = "\033D\0337\r", end = "\033[J\0338\033M", erase = "\033D\033[2K\033M";
  for (size_t at; (at = out.find(begin)) != std::string::npos;) out.erase(at, out.find(end, at) + end.size() - at);
  for (size_t at; (at = out.find(erase)) != std::string::npos;) out.erase(at, erase.size());
  return out;
}

class ProgressLine : public testing::Test {
 protected:
  // linecast sends five lines to the pseudo-terminal `line`, 150 ms apart.
  std::vector<std::pair<std::string, std::string>> linecast_env(const std::string& progress = "") {
    std::vector<std::pair<std::string, std::string>> env = {
        {"QX_COM", "3"}, {"QX_COM3_DEVICE", line.slave_path()}, {"QX_LINEDELAY", "150"}};
    if (!progress.empty()) env.push_back({"QX_PROGRESS", progress});
    return env;
  }
  void SetUp() override { write_file(dir.file("five.txt"), "one\ntwo\nthree\nfour\nfive\n"); }

  TempDir dir;
  PseudoTerminal line;
};

const char kEchoes[] = "one \ntwo \nthree \nfour \nfive \n";

TEST_F(ProgressLine, AtATerminalLinecastShowsItsLinesCount) {
  line.start_collecting();
  const std::string out = run_at_terminal({program_path("linecast"), "five.txt"}, linecast_env(), dir.path());
  line.stop_collecting();
  const std::vector<std::string> drawn = progress_lines(out);
  ASSERT_GE(drawn.size(), 5u) << out;
  // Within the width, the bar as wide in every frame.
  for (const std::string& l : drawn) {
    EXPECT_LE(l.size(), size_t(kColumns - 1)) << l;
    EXPECT_EQ(l.find(']'), drawn.front().find(']')) << l;
  }
  EXPECT_EQ(drawn.front().rfind("[....", 0), 0u) << drawn.front();
  EXPECT_NE(drawn.front().find("   0%"), std::string::npos) << drawn.front();
  EXPECT_NE(drawn[drawn.size() - 2].find("  80%"), std::string::npos) << drawn[drawn.size() - 2];
  EXPECT_NE(drawn[drawn.size() - 2].find(" lines/s"), std::string::npos) << drawn[drawn.size() - 2];
  // The last frame is the finished one.
  EXPECT_NE(drawn.back().find("] 100%"), std::string::npos) << drawn.back();
  // Not on the screen at the end; the program's own output is what it
  // always was, and a summary line follows it.
  const std::string erase = "\033D\033[2K\033M";
  EXPECT_NE(out.find(erase, out.rfind("\033D\0337\r")), std::string::npos) << out;
  const std::string own = without_progress(out);
  const std::string after_banner = own.substr(own.find('\n') + 1);
  ASSERT_EQ(after_banner.rfind(kEchoes, 0), 0u) << after_banner;
  const std::string summary = after_banner.substr(sizeof kEchoes - 1);
  EXPECT_TRUE(std::regex_match(summary, std::regex(R"(Sent 5 lines in 0\.\d s \(\d+\.\d lines/s\)\n)"))) << summary;
}

// A terminal resized during the run: the next frames fit its new width.
TEST_F(ProgressLine, AResizedTerminalGetsLinesOfItsNewWidth) {
  line.start_collecting();
  const std::string out =
      run_at_terminal({program_path("linecast"), "five.txt"}, linecast_env(), dir.path(), 72, {"two ", 40});
  line.stop_collecting();
  const size_t resized = out.find("two ");
  ASSERT_NE(resized, std::string::npos) << out;
  const std::vector<std::string> before = progress_lines(out.substr(0, resized));
  const std::vector<std::string> after = progress_lines(out.substr(out.find("three ")));
  ASSERT_FALSE(before.empty());
  ASSERT_FALSE(after.empty());
  EXPECT_EQ(before.back().find("]"), 23u) << "a bar of 72 columns: " << before.back();
  for (const std::string& l : after) EXPECT_LE(l.size(), 39u) << l;
}

TEST_F(ProgressLine, ToAPipeOrWithProgressOffNotAByteOfIt) {
  ProgramRun run;
  run.args = {program_path("linecast"), "five.txt"};
  run.env = linecast_env();
  run.unset_env = {"QX_PROGRESS"};
  run.cwd = dir.path();
  run.stdin_null = true;
  line.start_collecting();
  const ProgramResult piped = run_program(run);
  line.stop_collecting();
  EXPECT_EQ(piped.out.substr(piped.out.find('\n') + 1), kEchoes);

  line.start_collecting();
  const std::string off = run_at_terminal({program_path("linecast"), "five.txt"}, linecast_env("0"), dir.path());
  line.stop_collecting();
  EXPECT_EQ(off, piped.out);
}

// harvest at a terminal: the line appears once the focus search has found
// the newest sector, in sectors, and is gone before the program ends.
TEST_F(ProgressLine, AtATerminalHarvestCountsSectors) {
  const std::string image = dir.file("card.img");
  std::string error;
  {
    std::unique_ptr<cardwriter::ImageFileSink> sink = cardwriter::ImageFileSink::create(image, 3000, &error);
    ASSERT_TRUE(sink) << error;
    cardwriter::CardPlan plan;
    plan.sectors = 3000;
    ASSERT_TRUE(cardwriter::prepare_card(*sink, plan, &error)) << error;
    cardwriter::CardWriter writer(*sink);
    ASSERT_TRUE(writer.open()) << writer.error();
    for (int i = 0; i < 4000; ++i) ASSERT_TRUE(writer.append_data(std::string(300, 'r')));
    ASSERT_TRUE(writer.finish());
  }
  const std::vector<std::string> args = {program_path("harvest"), "driver=" + image, "prompt=0",
                                         "recordoutput=" + dir.file("out.dat")};
  const std::string out = run_at_terminal(args, {}, dir.path());
  const std::vector<std::string> drawn = progress_lines(out);
  ASSERT_GE(drawn.size(), 1u) << out;
  EXPECT_LE(drawn.front().size(), size_t(kColumns - 1));
  const std::string erase = "\033D\033[2K\033M";
  EXPECT_NE(out.find(erase, out.rfind("\033D\0337\r")), std::string::npos) << "erased after the last drawing";

  EXPECT_NE(drawn.back().find("] 100%"), std::string::npos) << drawn.back();
  // Many sectors a second from an image file: in MiB/s.
  const std::string own = without_progress(out);
  const std::string summary = own.substr(own.rfind("\rRead ") + 1);
  EXPECT_TRUE(std::regex_match(summary, std::regex(R"(Read \d+ sectors in (\d+\.\d s|\d+ ms) \(\d+\.\d MiB/s\)\n)")))
      << summary;

  // Without the line, and at a terminal that cannot move its cursor, the
  // output has no control sequence and no summary.
  const std::string off = run_at_terminal(args, {{"QX_PROGRESS", "0"}}, dir.path());
  EXPECT_EQ(off.find('\033'), std::string::npos) << off;
  EXPECT_EQ(own, off + summary);
  EXPECT_EQ(run_at_terminal(args, {{"TERM", "dumb"}}, dir.path()), off);

  // At 30 columns no status text and no frame wraps, with the line or
  // without it.
  for (const char* progress : {"1", "0"}) {
    const std::string narrow = run_at_terminal(args, {{"QX_PROGRESS", progress}}, dir.path(), 30);
    for (const std::string& l : progress_lines(narrow)) EXPECT_LE(l.size(), 29u) << l;
    std::string texts = without_progress(narrow);
    texts = texts.substr(0, texts.rfind("\rRead "));  // the summary is a line of its own
    for (char& c : texts) c = c == '\r' ? '\n' : c;
    std::istringstream lines(texts);
    for (std::string l; std::getline(lines, l);) EXPECT_LE(l.size(), 29u) << progress << ": " << l;
  }
}

// flasher at 30 columns: its row of dots goes on in a new row before it
// would wrap into the progress line; the line counts the logger's 5 s of
// processing after the copy too, and ends at 100 % once they are over.
TEST_F(ProgressLine, FlashersDotsStayAboveTheLine) {
  write_file(dir.file("card.img"), std::string(64 * 512, '\0'));
  ASSERT_EQ(mkdir(dir.file("files").c_str(), 0755), 0);
  LoggerSim sim(dir.path(), dir.file("card.img"), {"--files", dir.file("files")});
  ASSERT_TRUE(sim.running());
  std::string firmware(40 * 512, 'f');
  const std::string version = "QXFW-VERSION: QXL SIM V2.00\n";
  firmware.replace(100, version.size(), version);
  write_file(dir.file("image.bin"), firmware);
  write_file(dir.file("keys"), "D");
  const std::string out = run_at_terminal({program_path("flasher"), "image.bin"}, {{"QX_COM1_DEVICE", sim.link()}},
                                          dir.path(), 30, {}, dir.file("keys"));
  const std::vector<std::string> drawn = progress_lines(out);
  ASSERT_FALSE(drawn.empty()) << out;
  EXPECT_NE(drawn.back().find("100%"), std::string::npos) << drawn.back();
  const std::vector<std::string> waiting = progress_lines(out.substr(out.find("processing ...")));
  EXPECT_GE(waiting.size(), 10u) << "drawn through the wait";
  const std::vector<std::string> copying_frames = progress_lines(out.substr(0, out.find("downloading ...")));
  ASSERT_FALSE(copying_frames.empty());
  EXPECT_EQ(copying_frames.back().find("100%"), std::string::npos) << "the wait is still to come";
  const std::string own = without_progress(out);
  ASSERT_NE(own.find("new firmware version: QXL SIM V2.00\n"), std::string::npos) << own;
  const std::string copying = own.substr(own.find("copying "), own.find("\ndownloading") - own.find("copying "));
  EXPECT_EQ(std::count(copying.begin(), copying.end(), '.'), 40) << copying;
  std::istringstream rows(copying);
  for (std::string row; std::getline(rows, row);) EXPECT_LE(row.size(), 29u) << row;
}

}  // namespace
