/*
 * Runs linecast as a separate process and compares what it sends on the serial line with what it
 * prints. In the fixture tests a pseudo-terminal stands in for COM3: run() collects the line's
 * bytes in sent while the program works, and the returned result holds its screen output. These
 * tests cover file mode with its running number, the splitting of long lines, the Esc key and
 * interactive input. The LinecastStart tests start the program on their own, because they need
 * help, version or a port that fails to open.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/support/pseudo_terminal.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

// The program's output after its banner line (which is checked once).
std::string after_banner(const std::string& out) {
  // Output without a line feed gives an empty string, the same as a banner with nothing after it.
  const size_t end = out.find('\n');
  return end == std::string::npos ? "" : out.substr(end + 1);
}

class Linecast : public testing::Test {
 protected:
  // Runs linecast on COM3, the pseudo-terminal, and collects what it sends.
  ProgramResult run(std::vector<std::string> args, const std::string& input = "",
                    std::vector<std::pair<std::string, std::string>> env = {}) {
    // An ASSERT would not compile here, since it needs a function that returns void.
    EXPECT_TRUE(line.ok());
    ProgramRun r;
    r.args = {program_path("linecast")};
    r.args.insert(r.args.end(), args.begin(), args.end());
    // The port number is given in hexadecimal, so each run also checks that 0x3 is read as 3. A
    // delay of 0 keeps the tests fast.
    r.env = {{"QX_COM", "0x3"}, {"QX_COM3_DEVICE", line.slave_path()}, {"QX_LINEDELAY", "0"}};
    // The caller's entries follow the defaults so that a test can give a name again, as the Esc
    // test does with QX_LINEDELAY.
    r.env.insert(r.env.end(), env.begin(), env.end());
    // Keeps speed and format settings of the calling shell out of the test.
    r.unset_env = {"QX_BAUDRATE", "QX_PARAMETER"};
    r.cwd = dir.path();
    r.stdin_data = input;  // in place before the program looks for keys
    r.timeout_ms = 20000;
    // Collecting has to start before the program does and stop after it has ended, or bytes would
    // be missed.
    line.start_collecting();
    ProgramResult result = run_program(r);
    sent = line.stop_collecting();
    return result;
  }

  TempDir dir;
  PseudoTerminal line;
  std::string sent;
};

TEST_F(Linecast, FileLinesArriveAsSentWithTheRunningNumber) {
  write_file(dir.file("demo.txt"), "Sample ######\r\nplain\nSample ######\nSample ########");
  ProgramResult r = run({"demo.txt"});
  EXPECT_EQ(r.exit_code, 0);
  // Only lines with the six-character mark use up a number, so plain does not. Of eight marks the
  // first six are replaced and two stay.
  EXPECT_EQ(sent, "Sample 000001\r\nplain\nSample 000002\nSample 000003##");
  EXPECT_EQ(r.out.rfind("QUORVEX LINECAST V1.10 ", 0), 0u) << r.out;
  // On the screen each CR or LF of the line shows as a space: two after the first line, one after
  // the second, none after the last, which has no line end.
  EXPECT_EQ(after_banner(r.out), "Sample 000001  \nplain \nSample 000002 \nSample 000003##\n");
}

TEST_F(Linecast, LongLinesGoInPiecesAndAZeroByteEndsALine) {
  // 600 characters and a line feed: two pieces of 499 and 101 + LF, each
  // with its own running number.
  const std::string long_line = std::string(493, 'A') + "######" + std::string(95, 'B') + "######\n";
  // The length is given because a plain literal would end at the zero byte: 2 letters, the zero, 3
  // characters, 6 marks and the line feed make 13.
  const std::string zero_line("ab\0cd ######\n", 13);
  write_file(dir.file("long.txt"), long_line + zero_line + "next ######\n");
  ProgramResult r = run({"long.txt"});
  EXPECT_EQ(r.exit_code, 0);
  // The text after the zero byte is dropped, line feed included, and its mark uses up no number.
  // The next line therefore gets 000003, after the two pieces of the long line.
  EXPECT_EQ(sent, std::string(493, 'A') + "000001" + std::string(95, 'B') + "000002\n" + "ab" + "next 000003\n");
  EXPECT_EQ(after_banner(r.out),
            std::string(75, 'A') + "...\n" + std::string(75, 'B') + "...\n" + "ab\n" + "next 000003 \n");
}

TEST_F(Linecast, EscStopsAfterTheCurrentLine) {
  write_file(dir.file("three.txt"), "one\ntwo\nthree\n");
  // Esc already waits on standard input, but the first line still goes out. The break is noticed
  // before the second.
  ProgramResult r = run({"three.txt"}, "\x1b", {{"QX_LINEDELAY", "50"}});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(sent, "one\n");
  EXPECT_EQ(after_banner(r.out), "one \nuser break\n");
}

TEST_F(Linecast, InteractiveLinesGoOutWithCrLfUntilExit) {
  ProgramResult r = run({}, "hello\n\nmore\nExiting now\nnot sent\n");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(sent, "hello\r\n\r\nmore\r\n");
  // Four prompts: for hello, the empty line, more, and the line that ends the session. That line
  // is Exiting now, so a line that merely begins with exit, in any case, is enough.
  EXPECT_EQ(after_banner(r.out),
            "Enter data lines and press RETURN to transmit.\nType EXIT on a single line to abort.\n> > > > ");

  // The end of the input ends it too; a last line without LF goes as it is.
  r = run({}, "tail");
  EXPECT_EQ(r.exit_code, 0);
  // The collected text carries on from the first run, so only tail is new.
  EXPECT_EQ(sent, "hello\r\n\r\nmore\r\ntail");
}

TEST(LinecastStart, HelpWordsShowTheUsageWithoutTouchingThePort) {
  // The current values come from the environment set below, where the delay 0x10 has to show as
  // 16.
  const std::string usage =
      "\nUSAGE:\n\n"
      "  Automatic mode: LINECAST filename    (each line in file is transmitted)\n"
      "Interactive mode: LINECAST (no args)   (each line entered is transmitted)\n\n\n"
      "INTERFACE PARAMETER (via environment)\n\n"
      "QX_COM         COMx interface             default 1, current 12\n"
      "QX_BAUDRATE    communication baudrate     default 9600, current 19200\n"
      "QX_PARAMETER   databits, parity, stopbits default 8N1, current 7e2\n"
      "QX_LINEDELAY   time in [ms] between lines default 500, currend 16\n\n"
      "No error checking. Baudrate/parameters must be the same on logger device.\n"
      "The device must be in logger mode (RED LED blinks TWICE when inserting card).\n\n";
  for (const char* word : {"/h", "help", "HILFE", "?", "/?", "-h", "--help", "--HELP"}) {
    ProgramRun run;
    // COM12 cannot be opened: a help that touched the port would fail.
    run.args = {program_path("linecast"), word, "ignored"};
    run.env = {{"QX_COM", "12"}, {"QX_BAUDRATE", "19200"}, {"QX_PARAMETER", "7e2"}, {"QX_LINEDELAY", "0x10"}};
    run.stdin_null = true;
    ProgramResult r = run_program(run);
    EXPECT_EQ(r.exit_code, 0) << word;
    EXPECT_EQ(after_banner(r.out), usage) << word;
  }
}

// The message names the device that was tried and why it failed.
TEST(LinecastStart, OpenFailuresEndWithStatusOne) {
  TempDir dir;
  PseudoTerminal line;
  // The unreadable port number seven counts as 0. The baud rate case needs a device that can be
  // opened, so that only the speed can fail.
  struct Case {
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> env;
    std::string expected;
  } cases[] = {
      {{"file.txt"}, {{"QX_COM", "12"}}, "error opening COM12: no such port (COM1 to COM9)\n"},
      {{}, {{"QX_COM", "seven"}}, "error opening COM0: no such port (COM1 to COM9)\n"},
      {{"file.txt"},
       {{"QX_COM1_DEVICE", dir.file("no-such-device")}},
       "error opening COM1: " + dir.file("no-such-device") + ": No such file or directory\n"},
      // Speed 0 would hang the line up instead of sending at any speed.
      {{"file.txt"},
       {{"QX_COM1_DEVICE", line.slave_path()}, {"QX_BAUDRATE", "0"}},
       "error opening COM1: " + line.slave_path() + ": baud rate 0 cannot be set (it hangs up the line)\n"},
  };
  for (const Case& c : cases) {
    ProgramRun run;
    run.args = {program_path("linecast")};
    run.args.insert(run.args.end(), c.args.begin(), c.args.end());
    run.env = c.env;
    // Clears inherited settings. The case's own values still have to reach the program, as the
    // COM12 case shows.
    run.unset_env = {"QX_COM", "QX_BAUDRATE"};
    run.stdin_null = true;
    ProgramResult r = run_program(run);
    EXPECT_EQ(r.exit_code, 1) << c.expected;
    EXPECT_EQ(after_banner(r.out), c.expected);
  }
}

TEST(LinecastStart, VersionShowsTheBannerWithoutTouchingThePort) {
  ProgramRun run;
  run.args = {program_path("linecast"), "--version"};
  run.env = {{"QX_COM", "12"}};
  run.stdin_null = true;
  ProgramResult r = run_program(run);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out.rfind("QUORVEX LINECAST V1.10 ", 0), 0u) << r.out;
  EXPECT_EQ(after_banner(r.out), "");
}

TEST_F(Linecast, MissingFileIsNamedAsGiven) {
  // A file named like the help word is reached through its folder.
  ProgramResult r = run({"./-h"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(after_banner(r.out), "error opening ./-h\n");
  // The port itself works in this fixture, so the missing file alone ends the run, with nothing
  // sent.
  EXPECT_EQ(sent, "");
}

}  // namespace
