// The desktop programs' command line, answered on the terminal without a
// window and without a display, and a display that cannot be opened said
// in one line instead of an abort.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/run_program.h"

namespace {

// Runs a desktop program with the display (and any other platform) taken
// away, unless `display` names one.
ProgramResult run_desktop(const std::string& program, std::vector<std::string> args, const std::string& display = "") {
  ProgramRun run;
  run.args = {program_path(program)};
  run.args.insert(run.args.end(), args.begin(), args.end());
  run.unset_env = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"};
  if (!display.empty()) run.env = {{"DISPLAY", display}};
  run.stdin_null = true;
  run.timeout_ms = 20000;
  return run_program(run);
}

class DesktopCommandLine : public testing::TestWithParam<const char*> {};

TEST_P(DesktopCommandLine, HelpVersionAndUnknownOptionsNeedNoDisplay) {
  const std::string program = GetParam();
  for (const char* help : {"--help", "-h"}) {
    const ProgramResult r = run_desktop(program, {help});
    EXPECT_EQ(r.exit_code, 0) << help << r.err;
    EXPECT_EQ(r.out.rfind("Usage: " + program, 0), 0u) << r.out;
    EXPECT_NE(r.out.find("--version"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");
  }
  const ProgramResult version = run_desktop(program, {"--version"});
  EXPECT_EQ(version.exit_code, 0) << version.err;
  EXPECT_NE(version.out.find(" (Quorvex"), std::string::npos) << version.out;
  EXPECT_EQ(version.out.back(), '\n');

  const ProgramResult unknown = run_desktop(program, {"--frobnicate"});
  EXPECT_EQ(unknown.exit_code, 2);
  EXPECT_EQ(unknown.out, "");
  EXPECT_EQ(unknown.err, program + ": unknown option \"--frobnicate\"\nTry \"" + program + " --help\".\n");
}

TEST_P(DesktopCommandLine, WithoutADisplayItSaysSoAndEndsWithOne) {
  const std::string program = GetParam();
  const ProgramResult unset = run_desktop(program, {});
  EXPECT_EQ(unset.exit_code, 1);
  EXPECT_EQ(unset.err, program + ": cannot open the display (DISPLAY is not set)\n");

  // A display that no server serves.
  const ProgramResult wrong = run_desktop(program, {}, ":97");
  EXPECT_EQ(wrong.exit_code, 1);
  EXPECT_EQ(wrong.err, program + ": cannot open the display \":97\"\n");
}

INSTANTIATE_TEST_SUITE_P(Programs, DesktopCommandLine, testing::Values("qxpanel", "qxview"));

TEST(QxpanelCommandLine, TakesNoFiles) {
  const ProgramResult r = run_desktop("qxpanel", {"card.img"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err, "qxpanel: unexpected argument \"card.img\"\nTry \"qxpanel --help\".\n");
}

}  // namespace
