// The harvest program as a user runs it: banner, help, options from the
// start-up files and the arguments, option errors, the log file; and a
// bound of the option reader that both card programs share.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sim/cardwriter/card_writer.h"
#include "sim/cardwriter/sector_sink.h"
#include "tests/support/run_program.h"
#include "tests/support/std_regex.h"
#include "tests/support/temp_dir.h"

namespace {

// Tests build the expected standard output as this line plus the rest, so a version change goes
// here. The log checks below repeat HARVEST V2.30 as their own literal and have to change with it.
const std::string kBanner = "HARVEST V2.30 (c) Quorvex\n";

// Compared byte for byte after the banner, including the blank line at each end and the column
// spacing.
const std::string kHelp =
    "\nThis program reads the recorded data from a PC Card.\n"
    "It uses several options for the output files.\n"
    "Options may be given in an option file and/or as command line arguments.\n"
    "The program reads the options as follows:\n"
    "  (1) option file <exename>.ini in the directory where the EXE resides\n"
    "  (2) option file <exename>.ini in the current directory\n"
    "  (3) command line arguments (from left to right)\n"
    "\n"
    "OPTIONS:\n"
    "  driver=<driver name>     name of PC Card driver\n"
    "  slot=<slot number>       number of PC Card slot (normally 0)\n"
    "  cardsize=<cardsize>      number of sectors used (if zero, use all sectors)\n"
    "  prompt=<0|1>             show warning prompts\n"
    "  logfile=<filename>       name of logfile (NUL to suppress logfile)\n"
    "  optionfile=<filename>    name of file with additional options\n"
    "  optionoutput=<filename>  name of option file ()\n"
    "  commentoutput=<filename> name of comment file ()\n"
    "  recordoutput=<filename>  name of record file (harvest.dat)\n"
    "  format=<binary|ascii|raw>\n"
    "                           format of record file\n"
    "  filter=<all|init_and_data|init_only>\n"
    "                           select record types for binary output\n"
    "\n";

// Each test runs harvest in a fresh folder. The program is reached through
// a symbolic link in <folder>/bin, so that the folder beside the program is
// one the test controls.
class HarvestCli : public ::testing::Test {
 protected:
  // A failed ASSERT here keeps the test body from running. The folder bin has to exist before the
  // link can be made in it.
  void SetUp() override {
    bin = dir.file("bin");
    work = dir.file("work");
    ASSERT_EQ(mkdir(bin.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(work.c_str(), 0755), 0);
    ASSERT_EQ(symlink(program_path("harvest").c_str(), (bin + "/harvest").c_str()), 0);
  }

  // The program starts in work, so relative names in options and option files refer to that
  // folder, and work/harvest.ini is the start-up file of the current directory. Standard input is
  // null, so a prompt cannot wait for a key.
  ProgramResult run(std::vector<std::string> args) {
    ProgramRun r;
    r.args.push_back(bin + "/harvest");
    for (auto& a : args) r.args.push_back(a);
    r.cwd = work;
    r.stdin_null = true;
    r.timeout_ms = 20000;
    return run_program(r);
  }

  TempDir dir;
  std::string bin;
  std::string work;
};

TEST_F(HarvestCli, HelpWordsShowBannerAndHelpOnly) {
  // Start-up files with errors are not read when help is asked for.
  write_file(bin + "/harvest.ini", "broken line\n");
  write_file(work + "/harvest.ini", "format=none\n");
  // The help word counts in any letter case, bare or with a slash or dashes. The last case puts it
  // behind an unknown option and a word without a value, so it has to be found before either is
  // reported.
  const std::vector<std::vector<std::string>> cases = {
      {"/?"},
      {"-h"},
      {"/H"},
      {"-?"},
      {"Help"},
      {"--help"},
      {"baudrate=1", "nonsense", "HELP"},  // earlier errors are not reported
  };
  for (const auto& args : cases) {
    ProgramResult r = run(args);
    EXPECT_EQ(r.exit_code, 0) << args.back();
    // Comparing the whole output also shows that neither faulty start-up file left an error line.
    EXPECT_EQ(r.out, kBanner + kHelp) << args.back();
    EXPECT_EQ(r.err, "");
  }
  // The faulty start-up files are still in place here, so the version request skips them as well.
  EXPECT_EQ(run({"--version"}).out, kBanner);
  EXPECT_EQ(run({"--version"}).exit_code, 0);
}

TEST_F(HarvestCli, OptionErrorsEndWithExitCode1) {
  write_file(work + "/self.ini", "optionfile=self.ini\n");
  write_file(work + "/loop_a.ini", "optionfile=loop_b.ini\n");
  write_file(work + "/loop_b.ini", "driver=x\noptionfile=loop_a.ini\n");
  struct Case {
    std::vector<std::string> args;
    std::string errors;
  } cases[] = {
      {{"baudrate=9600"}, "ERROR: baudrate=9600\n"},
      {{"format=text"}, "ERROR: format=text\n"},
      {{"driver = X:"}, "ERROR: driver = X:\n"},
      {{"prompt=0", "nonsense"}, "ERROR: invalid option \"nonsense\"\n"},
      {{"optionfile=missing.ini"},
       "ERROR: opening file missing.ini\nERROR: missing.ini: No such file or directory\nERROR: "
       "optionfile=missing.ini\n"},
      {{"optionfile=self.ini"},
       "ERROR: option file self.ini includes itself\n"
       "ERROR: in self.ini, line 1: optionfile=self.ini\n"
       "ERROR: optionfile=self.ini\n"},
      {{"optionfile=loop_a.ini"},
       "ERROR: option file loop_a.ini includes itself\n"
       "ERROR: in loop_b.ini, line 2: optionfile=loop_a.ini\n"
       "ERROR: in loop_a.ini, line 1: optionfile=loop_b.ini\n"
       "ERROR: optionfile=loop_a.ini\n"},
  };
  for (const Case& c : cases) {
    ProgramResult r = run(c.args);
    EXPECT_EQ(r.exit_code, 1) << c.args.back();
    // Option errors are expected on standard output, right after the banner.
    EXPECT_EQ(r.out, kBanner + c.errors);
  }
}

TEST_F(HarvestCli, StartUpFileErrorsNameFileAndLine) {
  write_file(work + "/harvest.ini", "# read from the current folder\r\nslot=1\r\nformat=text\r\n");
  ProgramResult r = run({"logfile=never.log"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, kBanner + "ERROR: in harvest.ini, line 3: format=text\n");
  EXPECT_FALSE(file_exists(work + "/never.log"));  // option errors come before the log

  // Emptying the current folder's file leaves the one beside the program as the only source of
  // errors. That file is reported with its full path, the other by its bare name. The two spaces
  // in the expected text are the message's own and the line's leading one, which is kept.
  write_file(work + "/harvest.ini", "");
  write_file(bin + "/harvest.ini", " driver=x\n");
  r = run({});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, kBanner + "ERROR: in " + bin + "/harvest.ini, line 1:  driver=x\n");
}

// The driver named by the options shows in the card-open failure, which
// tells which source won.
TEST_F(HarvestCli, LaterSourcesWin) {
  // The three flags choose which sources name a driver, and winner is the name expected in the
  // message. With no source at all, the built-in default name has to appear.
  struct Case {
    bool beside, current, argument;
    std::string winner;
  } cases[] = {
      {true, true, true, "argument.img"},        {true, true, false, "current.img"},
      {true, false, false, "beside.img"},        {false, true, false, "current.img"},
      {false, false, false, "\\\\.\\pellixusb"},
  };
  for (const Case& c : cases) {
    // Removes what the previous case wrote; on the first pass there is nothing to remove and the
    // result is ignored. Otherwise the third case, with only the file beside the program, would
    // still find current.img from the second.
    unlink((bin + "/harvest.ini").c_str());
    unlink((work + "/harvest.ini").c_str());
    if (c.beside) write_file(bin + "/harvest.ini", "driver=beside.img\nlogfile=beside.log\n");
    if (c.current) write_file(work + "/harvest.ini", "driver=current.img\n");
    std::vector<std::string> args;
    if (c.argument) args.push_back("driver=argument.img");
    ProgramResult r = run(args);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.out.find("ERROR: opening PC Card on " + c.winner + "\n"), std::string::npos) << c.winner << "\n"
                                                                                             << r.out;
    // The beside file's logfile stays in force when later sources leave it out.
    EXPECT_EQ(file_exists(work + "/beside.log"), c.beside) << c.winner;
    // The relative log name lands in work although the option stands in bin. A log left over from
    // the third case would make the fourth, which expects none, fail.
    unlink((work + "/beside.log").c_str());
  }
}

// Four option files, each naming the next one ten times (a fuzzing find):
// without a bound the last would be read a thousand times, and with a few
// more files or lines practically forever. Each program ends quickly.
TEST(CardProgramOptions, FilesThatNameEachOtherManyTimesEndTheRun) {
  for (const char* program : {"primer", "harvest"}) {
    TempDir dir;
    const char* names[] = {"a.ini", "b.ini", "c.ini", "d.ini"};
    write_file(dir.file("d.ini"), "slot=0\n");
    // Written from c.ini back to a.ini, each file naming its successor. No file includes itself,
    // so the check for loops cannot stop this: a.ini would be read once, b.ini 10 times, c.ini 100
    // times and d.ini 1000 times.
    for (int i = 2; i >= 0; --i) {
      std::string text;
      for (int line = 0; line < 10; ++line) text += std::string("optionfile=") + names[i + 1] + "\n";
      write_file(dir.file(names[i]), text);
    }
    ProgramRun run;
    run.args = {program_path(program), "optionfile=a.ini", "driver=none.img", "prompt=0"};
    run.cwd = dir.path();
    run.stdin_null = true;
    run.timeout_ms = 20000;
    ProgramResult r = run_program(run);
    EXPECT_FALSE(r.timed_out) << program;
    EXPECT_EQ(r.exit_code, 1) << program;
    // The limit is met at d.ini, which would account for 1000 of the 1111 reads. Both streams are
    // searched, so the check does not depend on which one a program uses.
    EXPECT_NE((r.out + r.err).find("ERROR: too many option files read at d.ini"), std::string::npos)
        << program << ": " << r.out << r.err;
  }
}

TEST_F(HarvestCli, LogInAMissingFolderEndsAfterTheBanner) {
  ProgramResult r = run({"logfile=no/such/folder/harvest.log", "driver=card.img"});
  EXPECT_EQ(r.exit_code, 1);
  // Only the banner reaches standard output: the log failure goes to standard error, and the run
  // ends before a card-open error for card.img could appear.
  EXPECT_EQ(r.out, kBanner);
  EXPECT_EQ(r.err, "ERROR: logfile no/such/folder/harvest.log: No such file or directory\n");
}

// The log's lines without their time stamps.
std::vector<std::string> log_lines(const std::string& text) {
  // Group 1 is the time stamp and group 2 the text after it. Text without a stamp, or a last line
  // without its line feed, does not match and is left out of the result.
  static const std::regex line(R"((\d{4}-\d\d-\d\d \d\d:\d\d:\d\d) ([^\n]*)\n)");
  std::vector<std::string> lines;
  for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it) {
    lines.push_back((*it)[2]);
  }
  return lines;
}

TEST_F(HarvestCli, RunsAppendToTheLogAndNulDiscardsIt) {
  for (int i = 0; i < 2; ++i) {
    ProgramResult r = run({"driver=missing.img", "logfile=run.log"});
    EXPECT_EQ(r.exit_code, 1);
  }
  std::vector<std::string> lines = log_lines(read_file(work + "/run.log"));
  // Two runs with at least four lines each: open, version, error and close. It is an ASSERT
  // because front, back and index 1 below need a filled vector.
  ASSERT_GE(lines.size(), 8u);
  EXPECT_EQ(lines.front(), "open logfile");
  EXPECT_EQ(lines[1], "HARVEST V2.30");
  EXPECT_EQ(lines.back(), "close logfile");
  // Two openings in one file show that the second run added to the log instead of replacing it.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "open logfile"), 2);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "close logfile"), 2);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "ERROR: opening PC Card on missing.img"), 2);

  // On a POSIX file system Nul would be an ordinary file name, so the test looks for a file under
  // two spellings. The error still shows on standard output without a log.
  ProgramResult r = run({"driver=missing.img", "logfile=Nul"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("ERROR: opening PC Card on missing.img"), std::string::npos);
  EXPECT_FALSE(file_exists(work + "/Nul"));
  EXPECT_FALSE(file_exists(work + "/NUL"));
}

TEST_F(HarvestCli, ReadsAPreparedCard) {
  std::string image = work + "/card.img";
  {
    // The inner block ends the sink's life before harvest opens the image. The plan has the same
    // 200 sectors as the file.
    std::string error;
    auto sink = cardwriter::ImageFileSink::create(image, 200, &error);
    ASSERT_TRUE(sink) << error;
    cardwriter::CardPlan plan;
    plan.sectors = 200;
    ASSERT_TRUE(cardwriter::prepare_card(*sink, plan, &error)) << error;
  }
  ProgramResult r = run({"driver=card.img", "logfile=read.log", "prompt=0", "optionoutput=card.ini"});
  // Nothing has been recorded on the card, yet reading it has to succeed and still write the
  // option file.
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(r.out.find("ERROR"), std::string::npos) << r.out;
  EXPECT_TRUE(file_exists(work + "/card.ini"));
  std::vector<std::string> lines = log_lines(read_file(work + "/read.log"));
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines.front(), "open logfile");
  EXPECT_EQ(lines[1], "HARVEST V2.30");
  EXPECT_EQ(lines.back(), "close logfile");
}

}  // namespace
