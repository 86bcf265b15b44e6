// What primer and harvest refuse before they touch a card or write a file:
// option-file lines that are too long or hold a NUL, numbers that are no
// numbers, file names with control characters, option and comment files
// that are no regular files, and comments that cannot be stored. After each
// refused run the card image is byte for byte as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unprivileged_user.h"

namespace {

constexpr size_t kSector = 512;
const char kCode128[] = "protocol=0xBD4BA208";

ProgramResult run_in(const TempDir& dir, std::vector<std::string> args, bool as_nobody = false) {
  ProgramRun run;
  run.args = as_nobody ? as_unprivileged_user(args) : args;
  run.cwd = dir.path();
  run.stdin_null = true;
  run.timeout_ms = 20000;
  return run_program(run);
}

// card.img: a prepared card of 200 sectors that holds a recording.
std::string recorded_card(const TempDir& dir) {
  std::string data;
  for (int i = 0; i < 400; ++i) data += "line " + std::to_string(i) + "\n";
  write_file(dir.file("data.txt"), data);
  const std::string card = dir.file("card.img");
  EXPECT_EQ(run_in(dir, {program_path("qx-cardgen"), "prepare", card, "--sectors", "200", "--master", "7"}).exit_code,
            0);
  EXPECT_EQ(run_in(dir, {program_path("qx-cardgen"), "record", card, dir.file("data.txt")}).exit_code, 0);
  return read_file(card);
}

struct Refusal {
  const char* what;
  std::vector<std::string> args;  // after the program's path
  std::string error;              // a line of standard output
  bool as_nobody = false;
};

// The files the cases name: option files whose second line must never be
// read as an option, a FIFO, a folder, comments that cannot be stored.
void make_inputs(const TempDir& dir) {
  const std::string victim = "driver=card.img\n";
  write_file(dir.file("hash.ini"), "driver=safe.img\n# " + std::string(4125, 'x') + victim);
  write_file(dir.file("semicolon.ini"), "driver=safe.img\n; " + std::string(4125, 'x') + victim);
  write_file(dir.file("blanks.ini"), "driver=safe.img\ntimeout=100" + std::string(4116, ' ') + victim);
  write_file(dir.file("text.ini"), "driver=safe.img\nparameter=8N1" + std::string(4114, 'x') + victim);
  write_file(dir.file("nul.ini"), "driver=safe.img\n" + std::string("timeout=100\0", 12) + victim);
  mkfifo(dir.file("fifo").c_str(), 0600);
  mkdir(dir.file("folder").c_str(), 0700);
  write_file(dir.file("large.txt"), std::string(65536, 'c'));
  write_file(dir.file("100.txt"), std::string(100 * 499, 'c'));  // 2 + 100 + 4 sectors
  write_file(dir.file("secret.txt"), "for root's eyes");
  chmod(dir.file("secret.txt").c_str(), 0600);
  mkdir(dir.file("out").c_str(), 0777);
}

// The names in the folder and in its out/, which must stay empty.
std::set<std::string> names_in(const TempDir& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
    names.insert(std::filesystem::relative(entry.path(), dir.path()).string());
  }
  return names;
}

// Runs each refusal on a fresh recorded card: exit code 1, the message,
// no hang, the card and the safe image exactly as they were, and no file
// made.
void expect_refused(const char* program, const std::vector<Refusal>& refusals) {
  for (const Refusal& c : refusals) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string card = recorded_card(dir);
    const std::string safe(20 * kSector, '\x5A');
    write_file(dir.file("safe.img"), safe);
    make_inputs(dir);
    const std::set<std::string> before = names_in(dir);
    std::vector<std::string> args = {program_path(program)};
    args.insert(args.end(), c.args.begin(), c.args.end());
    if (c.as_nobody) {
      chmod(dir.path().c_str(), 0777);
      chmod(dir.file("card.img").c_str(), 0666);
    }
    const ProgramResult r = run_in(dir, args, c.as_nobody);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 1) << r.out;
    EXPECT_NE(r.out.find(c.error + "\n"), std::string::npos) << r.out;
    EXPECT_EQ(read_file(dir.file("card.img")), card) << "the card changed";
    EXPECT_EQ(read_file(dir.file("safe.img")), safe) << "the safe image changed";
    EXPECT_EQ(names_in(dir), before);
  }
}

TEST(PrimerRefusals, LeaveTheCardAsItWas) {
  auto with = [](std::vector<std::string> args) {
    std::vector<std::string> all = {"prompt=0", kCode128};
    all.insert(all.end(), args.begin(), args.end());
    return all;
  };
  const std::string line2 = ", line 2: line longer than 4127 characters";
  const std::vector<Refusal> refusals = {
      {"a long # comment", with({"optionfile=hash.ini"}), "ERROR: in hash.ini" + line2},
      {"a long ; comment", with({"optionfile=semicolon.ini"}), "ERROR: in semicolon.ini" + line2},
      {"trailing blanks", with({"optionfile=blanks.ini"}), "ERROR: in blanks.ini" + line2},
      {"a long text value", with({"optionfile=text.ini"}), "ERROR: in text.ini" + line2},
      {"a NUL in a line", with({"optionfile=nul.ini"}), "ERROR: in nul.ini, line 2: NUL byte in the line"},
      {"an option file that is a FIFO", with({"optionfile=fifo"}), "ERROR: fifo: not a regular file"},
      {"a missing option file", with({"driver=card.img", "optionfile=nosuch.ini"}),
       "ERROR: opening file nosuch.ini\nERROR: nosuch.ini: No such file or directory"},
      {"a folder as option file", with({"driver=card.img", "optionfile=folder"}),
       "ERROR: opening file folder\nERROR: folder: Is a directory"},
      {"an unreadable option file", with({"driver=card.img", "optionfile=secret.txt"}),
       "ERROR: opening file secret.txt\nERROR: secret.txt: Permission denied", true},
      {"a word for a number", with({"driver=card.img", "baudrate=fast"}), "ERROR: baudrate=fast"},
      {"a control character in a name", with({"driver=card.img", "logfile=p.log\rERROR: none"}),
       "ERROR: logfile=p.log\\rERROR: none"},
      {"a missing comment file", with({"driver=card.img", "comment=nosuch.txt"}),
       "ERROR: comment file nosuch.txt not found"},
      {"a folder as comment", with({"driver=card.img", "comment=folder"}), "ERROR: folder: Is a directory"},
      {"a FIFO as comment", with({"driver=card.img", "comment=fifo"}), "ERROR: fifo: not a regular file"},
      {"a comment too large", with({"driver=card.img", "comment=large.txt"}),
       "ERROR: comment file too large (max. 65535 bytes)"},
      {"a comment the card cannot hold", with({"driver=card.img", "cardsize=100", "comment=100.txt"}),
       "ERROR: card is too small"},
      {"an unreadable comment", with({"driver=card.img", "comment=secret.txt"}), "ERROR: secret.txt: Permission denied",
       true},
  };
  expect_refused("primer", refusals);
}

TEST(HarvestRefusals, WriteNoFileTheUserDidNotName) {
  const std::vector<Refusal> refusals = {
      {"an option file that is a FIFO", {"optionfile=fifo", "prompt=0"}, "ERROR: fifo: not a regular file"},
      {"a line feed in the record file's name",
       {"driver=card.img", "prompt=0", "recordoutput=out/cons\nline.dat"},
       "ERROR: recordoutput=out/cons\\nline.dat"},
      {"a tab in the option output's name",
       {"driver=card.img", "prompt=0", "optionoutput=out/a\tb.opt"},
       "ERROR: \"optionoutput\" must not hold a control character"},
      {"a word for a number", {"driver=card.img", "prompt=0", "errorignore=yes"}, "ERROR: errorignore=yes"},
  };
  expect_refused("harvest", refusals);
}

// The start-up file in the working folder, a FIFO: refused at once, not
// waited on.
TEST(HarvestRefusals, AStartUpFileThatIsAFifoEndsTheRun) {
  TempDir dir;
  ASSERT_EQ(mkfifo(dir.file("harvest.ini").c_str(), 0600), 0);
  const ProgramResult r = run_in(dir, {program_path("harvest"), "prompt=0"});
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("ERROR: harvest.ini: not a regular file\n"), std::string::npos) << r.out;
}

}  // namespace
