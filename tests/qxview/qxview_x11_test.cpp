// qxview on a real X display, driven from outside as a user drives it:
// keys and typing through xdotool, windows found by their titles. A record
// file made by harvest opens from the command line; a search selects the
// record with the hit, which File > Export writes as CSV; a plotted column
// is exported as CSV too. The files are compared with what qx-records says.
// The viewer runs as a user who is not root, in a desktop session of its
// own: the record files and the folder of the exports are the user's.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "qxview/record_fixture_testing.h"
#include "tests/qxpanel/x_session.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unprivileged_user.h"

namespace {

constexpr char kMain[] = "card\\.dat - Record Viewer";

std::vector<std::string> csv_rows(const std::string& text) {
  std::vector<std::string> rows;
  size_t at = 0;
  for (size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
    rows.push_back(text.substr(at, end - at));
  return rows;
}

class QxviewOnX : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"/usr/bin/Xvfb", "/usr/bin/xdotool"})
      ASSERT_EQ(access(tool, X_OK), 0) << tool << " is missing (scripts/setup.sh test installs it)";
    ASSERT_TRUE(server.start()) << server.error_output();
    std::string problem;
    ASSERT_TRUE(xsession::make_user_session(server, work.path(), &problem)) << problem;
    fixture = make_record_fixture(home, "card.dat", 200);
    ASSERT_FALSE(fixture.path.empty()) << fixture.error;
    ASSERT_TRUE(give_to_unprivileged_user(fixture.path));
  }
  void TearDown() override {
    viewer.stop();
    server.stop();
  }

  void start_viewer(std::vector<std::string> files = {}, const std::string& title = kMain) {
    if (files.empty()) files = {fixture.path};
    std::vector<std::string> command = {program_path("qxview")};
    command.insert(command.end(), files.begin(), files.end());
    ProgramStart start;
    start.args = as_unprivileged_user(command);
    start.env = xsession::user_session_environment(server.display(), work.path());
    start.cwd = home;
    ASSERT_TRUE(viewer.start(start));
    main_window = user.window(title);
    ASSERT_FALSE(main_window.empty()) << viewer.error_output();
  }

  // The dialog `title` that the menu keys `keys` open, once the command is
  // enabled (it waits for work in the background): until the dialog shows,
  // the menu is closed and asked again. Empty when it never shows.
  std::string open_dialog(const std::vector<std::string>& keys, const std::string& title) {
    std::string dialog;
    for (int attempt = 0; attempt < 15 && dialog.empty(); ++attempt) {
      user.keys(main_window, keys);
      dialog = user.window(title, 2000);
      if (dialog.empty()) user.keys(main_window, {"Escape"});
    }
    return dialog;
  }

  // File > (the export with mnemonic `key`): types `path` into the file
  // dialog and waits for the file, which is the user's. The command is
  // enabled once there is something to export (a field is read in the
  // background): until its dialog shows, the menu is closed and asked
  // again.
  void export_as(const std::string& key, const std::string& title, const std::string& path) {
    const std::string dialog = open_dialog({"alt+f", key}, title);
    ASSERT_FALSE(dialog.empty()) << title << " did not open";
    user.keys(dialog, {"ctrl+a"});
    user.type(dialog, path);
    user.keys(dialog, {"Return"});
    ASSERT_TRUE(xsession::wait_until([&] { return file_exists(path); }, 30000)) << path << " was not written";
    ASSERT_TRUE(user.gone(title));
    struct stat written;
    ASSERT_EQ(stat(path.c_str(), &written), 0);
    EXPECT_EQ(written.st_uid, kUnprivilegedUid) << path;
  }

  // Plot > Add Field: the column `column` at commas.
  void add_column_field(const std::string& column) {
    const std::string dialog = open_dialog({"alt+p", "a"}, "Add Field");
    ASSERT_FALSE(dialog.empty());
    user.keys(dialog, {"Tab", "Tab", "ctrl+a"});
    user.type(dialog, column);
    user.keys(dialog, {"Return"});
    ASSERT_TRUE(user.gone("Add Field"));
  }

  // A file of the user's in their home, with `data`.
  std::string users_file(const std::string& name, const std::string& data) {
    const std::string path = home + "/" + name;
    write_file(path, data);
    EXPECT_TRUE(give_to_unprivileged_user(path)) << path;
    return path;
  }

  xsession::XServer server;
  xsession::User user{""};
  TempDir work;
  std::string home = work.file("home");
  RecordFixture fixture;
  BackgroundProgram viewer;
  std::string main_window;
};

TEST_F(QxviewOnX, SearchPlotAndExport) {
  user = xsession::User(server.display());
  start_viewer();
  ASSERT_FALSE(HasFatalFailure());

  // The first record whose own data hold the text is the first hit.
  int status = -1;
  const std::vector<std::string> all = csv_rows(run_built("qx-records", {"csv", fixture.path}, &status));
  ASSERT_EQ(status, 0);
  std::string expected;
  for (const std::string& row : all)
    if (row.find("ERR") != std::string::npos && expected.empty()) expected = row;
  ASSERT_FALSE(expected.empty());

  user.keys(main_window, {"ctrl+f"});
  user.type(main_window, "ERR");
  user.keys(main_window, {"Return"});
  // The search runs in the background: export until the hit is selected.
  std::vector<std::string> rows;
  for (int attempt = 0; attempt < 20 && rows.size() < 2; ++attempt) {
    const std::string path = home + "/hit" + std::to_string(attempt) + ".csv";
    export_as("r", "Export Selected Records", path);
    ASSERT_FALSE(HasFatalFailure());
    rows = csv_rows(read_file(path));
  }
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], "number,type,length,crc_ok,data");
  EXPECT_EQ(rows[1], expected);

  ASSERT_NO_FATAL_FAILURE(add_column_field("3"));
  const std::string fields = home + "/fields.csv";
  export_as("f", "Export Plotted Fields", fields);
  ASSERT_FALSE(HasFatalFailure());
  const std::vector<std::string> values = csv_rows(read_file(fields));
  // A heading, then every line but the 2 x 4 that say ERR there.
  ASSERT_EQ(values.size(), 1 + fixture.lines.size() - 8);
  EXPECT_EQ(values[0], "line,\"column 3 (,)\"");
  EXPECT_EQ(values[1], "0,20.0");  // as the line has it

  const std::string png = home + "/plot.png";
  export_as("p", "Export Plot as PNG", png);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(read_file(png).substr(1, 3), "PNG");
}

// The plot as a user works it: the time of column 1 as the x axis, a
// field named by the header line, its CSV with the time and the values as
// written, and a click on the curve that shows the point's line in the
// Stream tab.
TEST_F(QxviewOnX, PlotOverTimeAndJumpToTheLine) {
  user = xsession::User(server.display());
  std::string text = "time,temperature\r\n";
  for (int i = 0; i < 600; ++i) {
    char line[64];
    std::snprintf(line, sizeof line, "23:5%d:%02d.500,%d.%02d0\r\n", i / 60, i % 60, 20 + i % 3, i % 100);
    text += line;
  }
  const std::string readings = users_file("readings.txt", text);
  start_viewer({readings}, "readings\\.txt - Record Viewer");
  ASSERT_FALSE(HasFatalFailure());

  // Plot > Time Axis: column 1 at commas, hh:mm:ss, as the dialog offers.
  const std::string dialog = open_dialog({"alt+p", "t"}, "Time Axis");
  ASSERT_FALSE(dialog.empty());
  user.keys(dialog, {"Return"});
  ASSERT_TRUE(user.gone("Time Axis"));
  ASSERT_NO_FATAL_FAILURE(add_column_field("2"));

  const std::string fields = home + "/fields.csv";
  export_as("f", "Export Plotted Fields", fields);
  ASSERT_FALSE(HasFatalFailure());
  const std::vector<std::string> rows = csv_rows(read_file(fields));
  ASSERT_EQ(rows.size(), 601u);
  EXPECT_EQ(rows[0], "line,time,temperature");
  EXPECT_EQ(rows[1], "1,23:50:00.500,20.000");
  EXPECT_EQ(rows[600], "600,23:59:59.500,22.990");

  // A click in the middle of the curves: the Stream tab shows the line,
  // which Ctrl+C copies.
  int width = 0, height = 0;
  {
    ProgramRun run;
    run.args = {"/usr/bin/xdotool", "getwindowgeometry", "--shell", main_window};
    run.env = {{"DISPLAY", server.display()}};
    run.stdin_null = true;
    const ProgramResult geometry = run_program(run);
    std::istringstream lines(geometry.out);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("WIDTH=", 0) == 0) width = std::stoi(line.substr(6));
      if (line.rfind("HEIGHT=", 0) == 0) height = std::stoi(line.substr(7));
    }
  }
  ASSERT_GT(width, 0);
  user.click(main_window, width / 2, height * 2 / 5);
  std::string copied;
  xsession::wait_until(
      [&] {
        user.keys(main_window, {"ctrl+c"});
        copied = user.clipboard();
        return copied.find(":5") != std::string::npos;
      },
      10000);
  // The copy is the line's row of the stream: "290,,0,"23:54:49.500,21.890"".
  const std::vector<std::string> copy = csv_rows(copied);
  ASSERT_EQ(copy.size(), 2u) << copied;
  const int line = std::stoi(copy[1]);
  ASSERT_GT(line, 0);
  const std::vector<std::string> sent = csv_rows(text);
  EXPECT_EQ(copy[1], std::to_string(line) + ",,0,\"" + sent[size_t(line)] + "\"");
}

// Edit > Go To selects a record by its number; File > Follow the File
// shows the records and lines that arrive as the file grows.
TEST_F(QxviewOnX, GoToARecordAndFollowAGrowingFile) {
  user = xsession::User(server.display());
  const std::string whole = read_file(fixture.path);
  uint64_t records = 0;
  const uint64_t half = middle_record_offset(fixture.path, &records);
  ASSERT_GT(half, 0u);
  const std::string growing = users_file("growing.dat", whole.substr(0, half));
  start_viewer({growing}, "growing\\.dat - Record Viewer");
  ASSERT_FALSE(HasFatalFailure());

  int status = -1;
  const std::vector<std::string> all = csv_rows(run_built("qx-records", {"csv", fixture.path}, &status));
  ASSERT_EQ(status, 0);
  const std::string dialog = open_dialog({"ctrl+g"}, "Go To");
  ASSERT_FALSE(dialog.empty());
  user.type(dialog, "7");
  user.keys(dialog, {"Return"});
  ASSERT_TRUE(user.gone("Go To"));
  const std::string picked = home + "/picked.csv";
  export_as("r", "Export Selected Records", picked);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(csv_rows(read_file(picked)), (std::vector<std::string>{all[0], all[8]}));

  // Follow, then the file grows to its whole: the lines' export has them all.
  // The title says when the window follows its file.
  bool following = false;
  for (int attempt = 0; attempt < 10 && !following; ++attempt) {
    user.keys(main_window, {"alt+f", "w"});
    following = !user.window("growing\\.dat \\(following\\) - Record Viewer", 3000).empty();
  }
  ASSERT_TRUE(following);
  write_file(growing, whole);
  std::vector<std::string> lines;
  for (int attempt = 0; attempt < 20 && lines.size() != fixture.lines.size() + 1; ++attempt) {
    const std::string path = home + "/lines" + std::to_string(attempt) + ".csv";
    export_as("l", "Export Stream Lines", path);
    ASSERT_FALSE(HasFatalFailure());
    lines = csv_rows(read_file(path));
  }
  EXPECT_EQ(lines.size(), fixture.lines.size() + 1)
      << "following: " << !user.window("growing\\.dat \\(following\\) - Record Viewer", 1000).empty();
}

// Every export into a folder the user may not write is refused with a box
// (the viewer's tests read what it says), not dropped without a word.
TEST_F(QxviewOnX, AnExportTheUserMayNotWriteIsRefusedInABox) {
  user = xsession::User(server.display());
  start_viewer();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_NO_FATAL_FAILURE(add_column_field("3"));
  struct Export {
    const char* key;
    const char* title;
    const char* name;
  };
  for (const Export& e :
       {Export{"r", "Export Selected Records", "records.csv"}, Export{"l", "Export Stream Lines", "lines.csv"},
        Export{"f", "Export Plotted Fields", "fields.csv"}, Export{"p", "Export Plot as PNG", "plot.png"},
        Export{"s", "Export Plot as SVG", "plot.svg"}}) {
    SCOPED_TRACE(e.title);
    const std::string path = work.file(e.name);  // the test's folder, root's
    const std::string dialog = open_dialog({"alt+f", e.key}, e.title);
    ASSERT_FALSE(dialog.empty());
    user.keys(dialog, {"ctrl+a"});
    user.type(dialog, path);
    user.keys(dialog, {"Return"});
    const std::string box = user.window("Record Viewer");
    ASSERT_FALSE(box.empty()) << "no box";
    user.keys(box, {"Return"});
    ASSERT_TRUE(user.gone("Record Viewer"));
    EXPECT_FALSE(file_exists(path));
  }
}

// Each file named on the command line opens in a window of its own.
TEST_F(QxviewOnX, EveryFileNamedOpensInAWindow) {
  user = xsession::User(server.display());
  const RecordFixture other = make_record_fixture(home, "other.dat", 100);
  ASSERT_FALSE(other.path.empty()) << other.error;
  ASSERT_TRUE(give_to_unprivileged_user(other.path));
  start_viewer({fixture.path, other.path});
  ASSERT_FALSE(HasFatalFailure());
  const std::string second = user.window("other\\.dat - Record Viewer");
  ASSERT_FALSE(second.empty()) << viewer.error_output();
  EXPECT_NE(second, main_window);
  // Both are stored among the user's recent files.
  const std::string settings = work.file("config/KOR Labs/QXVIEW.conf");
  EXPECT_TRUE(xsession::wait_until(
      [&] {
        const std::string stored = read_file(settings);
        return stored.find(fixture.path) != std::string::npos && stored.find(other.path) != std::string::npos;
      },
      10000))
      << read_file(settings);
  // Closing one window leaves the other open.
  user.keys(second, {"ctrl+w"});
  ASSERT_TRUE(user.gone("other\\.dat - Record Viewer"));
  EXPECT_FALSE(user.window(kMain, 2000).empty());
}

}  // namespace
