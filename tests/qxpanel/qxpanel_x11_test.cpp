// qxpanel on a real X display, driven only from outside as a user drives
// it: keys, typing and clicks through xdotool, windows found by their
// titles, the boxes' messages copied with Ctrl+C. Both operations through
// the logger emulator and through the PC Card driver emulator end in the
// success box and leave the same card and files as the console programs
// with the same settings; a failing operation shows its log in the editor;
// Cancel ends a long reading, and so does Esc on the main window once the
// user agrees; F1 shows the help without a browser. The program runs as a
// user who is not root, a member of dialout, in a desktop session of that
// user's own; the emulators' devices are left to the user as udev and a
// driver would leave them.
#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include <sys/stat.h>
#include <unistd.h>
#include <csignal>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "qxpanel/text_editor_testing.h"
#include "sim/cardwriter/card_recording_testing.h"
#include "sim/cardwriter/card_writer.h"
#include "sim/cardwriter/sector_sink.h"
#include "sim/kordriver/kor_sim_process_testing.h"
#include "tests/link/logger_sim_process.h"
#include "tests/link_faults/fault_link.h"
#include "tests/qxpanel/x_session.h"
#include "tests/support/loop_device.h"
#include "tests/support/read_date.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unprivileged_user.h"

namespace {

using Env = std::vector<std::pair<std::string, std::string>>;

constexpr uint32_t kSectors = 600;
constexpr char kComment[] = "north mast, run 7";
constexpr char kMain[] = "Quorvex GUI";
constexpr char kBox[] = "QXPANEL";
constexpr char kProgress[] = "What's on \\.\\.\\.\\.";
constexpr char kRemoveCard[] = "Please remove the PC Card from the Quorvex\nand click on OK";

// The options the front end passes with its default Primer settings.
const std::vector<std::string> kPrimerDefaults = {
    "cardsize=0",          "prompt=0",    "baudrate=9600",          "parameter=8N1",
    "protocol=0xbd4ba208", "timeout=250", "memoryfull=stop_logger", "rtscontrol=recording"};

// Records on a prepared card as the logger does.
void record_on(const std::string& card, int records) {
  const cardwriter::ImageRecording recorded = cardwriter::record_on_image(
      card, records, [](int i) { return std::string(size_t(30 + i % 170), char('A' + i % 26)); });
  ASSERT_EQ(recorded.error, "");
}

class QxpanelOnX : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    for (const char* tool : {"/usr/bin/Xvfb", "/usr/bin/xdotool"}) {
      ASSERT_EQ(access(tool, X_OK), 0) << "no " << tool << " (scripts/setup.sh test installs it)";
    }
    server = new xsession::XServer;
    ASSERT_TRUE(server->start()) << server->error_output();
  }
  static void TearDownTestSuite() {
    if (!server) return;
    server->stop();
    delete server;
    server = nullptr;
  }

  // A desktop session of the user who is not root: the session's folders,
  // the record folder out/ and the registry file are theirs, and the
  // editor stand-in lives in their home, where it may write.
  void SetUp() override {
    ASSERT_TRUE(server) << "no X server";
    std::string problem;
    ASSERT_TRUE(xsession::make_user_session(*server, work.path(), &problem)) << problem;
    std::filesystem::create_directory(work.file("out"));
    write_file(work.file("registry.reg"), "Windows Registry Editor Version 5.00\n\n");
    for (const char* owned : {"out", "registry.reg"}) ASSERT_TRUE(give_to_unprivileged_user(work.file(owned)));
    writeEditorStandIn(editor());
    ASSERT_TRUE(give_to_unprivileged_user(editor()));
  }

  // The editor stand-in, and with `suffix` the files it writes.
  std::string editor(const std::string& suffix = "") const { return work.file("home/editor" + suffix); }

  // qxpanel as the user, a member of dialout, which owns the serial
  // devices.
  void start_panel(const Env& extra = {}) {
    Env env = xsession::user_session_environment(server->display(), work.path());
    env.insert(env.end(),
               {{"QX_EDITOR", editor()}, {"QX_REGISTRY", work.file("registry.reg")}, {"QX_KOR_DIR", work.path()}});
    env.insert(env.end(), extra.begin(), extra.end());
    ProgramStart start;
    start.args = as_unprivileged_user({program_path("qxpanel")}, {kDialoutGid});
    start.env = env;
    start.cwd = work.path();
    ASSERT_TRUE(panel.start(start));
    main_window = user.window(kMain);
    ASSERT_FALSE(main_window.empty()) << panel.error_output();
  }

  // A dialog opened from the main window's keys; its window id.
  std::string open(const std::vector<std::string>& keys, const std::string& title) {
    user.keys(main_window, keys);
    const std::string id = user.window(title);
    EXPECT_FALSE(id.empty()) << title << " did not open";
    return id;
  }

  // The next box says `message`; `before` runs while it is open, then
  // Return answers it, and it goes.
  void answer_box(const std::string& message, const std::function<void()>& before = {}) {
    ASSERT_EQ(user.answer_box(kBox, message, before), "");
  }

  // The editor was started on the log (a copy of it is kept before the log
  // goes with the box).
  void editor_started() {
    EXPECT_TRUE(xsession::wait_until([&] { return file_exists(editor(".log")); }, 30000));
  }

  // Harvest of a full card over a slow line into out/long.dat, a reading
  // that would take minutes; the logger emulator serves it until the test
  // ends. Returns the progress window, empty when it did not open.
  std::string start_long_reading() {
    const std::string card = work.file("card.img");
    ProgramRun generate;
    generate.args = {program_path("qx-cardgen"), "random", card, "--sectors", "4000", "--seed", "7"};
    generate.stdin_null = true;
    EXPECT_EQ(run_program(generate).exit_code, 0);
    slow_logger = std::make_unique<LoggerSim>(work.path(), card, std::vector<std::string>{"--baud", "115200"});
    EXPECT_TRUE(give_to_dialout(slow_logger->device()));
    start_panel(link_env(work.path()));
    confirm_general();
    const std::string files = open({"alt+h"}, "Save As");
    user.keys(files, {"ctrl+a"});
    user.type(files, work.file("out/long.dat"));
    user.keys(files, {"Return"});
    answer_box(kRemoveCard);
    return user.window(kProgress);
  }

  // A blank card of kSectors in the PC Card driver emulator (pellix97,
  // socket 0, listed in the registry file), and the program started with
  // General set to it.
  void start_with_pc_card(const std::string& card, KorSimProcess& driver) {
    write_file(card, std::string(kSectors * 512, '\x5A'));
    write_file(work.file("registry.reg"),
               "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\KOR Labs\\pellix97]\n");
    ASSERT_TRUE(
        driver.start(program_path("qx-kor-sim"), {"--dir", work.path(), "--device", "pellix97", "--card", "0=" + card}))
        << driver.error();
    // The driver's device is the user's to use.
    ASSERT_TRUE(give_to_unprivileged_user(work.file("pellix97")));
    start_panel();
    confirm_general(true);
  }

  // General: confirmed as it is (the logger), or with the PC Card driver
  // chosen by the arrow key in the radio buttons.
  void confirm_general(bool pc_card = false) {
    const std::string dialog = open({"alt+s", "g"}, "General Parameters");
    if (pc_card) user.keys(dialog, {"Down"});
    user.keys(dialog, {"Return"});
    ASSERT_TRUE(user.gone("General Parameters"));
  }

  // Harvest: the record file out/rec.dat (or `record`) without time stamp,
  // with comment and option files; with `toggle` false the check boxes
  // stay as they are.
  void set_harvest_files(const std::string& record = "out/rec.dat", bool toggle = true) {
    const std::string dialog = open({"alt+s", "h"}, "Parameters for Harvest");
    user.keys(dialog, {"ctrl+a"});
    user.type(dialog, record[0] == '/' ? record : work.file(record));
    // Tab order: "....", time stamp, Format, Filter, comment file, option file.
    if (toggle) user.keys(dialog, {"Tab", "Tab", "space", "Tab", "Tab", "Tab", "space", "Tab", "space"});
    user.keys(dialog, {"Return"});
    ASSERT_TRUE(user.gone("Parameters for Harvest"));
  }

  // Primer from the keys, or from a click on the menu bar's first entry.
  void run_primer(bool through_logger, const std::string& result, const std::function<void()>& before = {},
                  bool by_click = false) {
    std::string comment;
    if (by_click) {
      user.click(main_window, 16, 8);
      comment = user.window("About to initialize a card");
    } else {
      comment = open({"alt+p"}, "About to initialize a card");
    }
    ASSERT_FALSE(comment.empty());
    user.keys(comment, {"ctrl+a"});
    user.type(comment, kComment);
    user.keys(comment, {"Return"});
    if (through_logger) answer_box(kRemoveCard);
    answer_box(result, before);
  }

  void run_harvest(bool through_logger, const std::string& result) {
    const std::string files = open({"alt+h"}, "Save As");
    user.keys(files, {"Return"});
    ASSERT_TRUE(user.gone("Save As"));
    if (through_logger) answer_box(kRemoveCard);
    answer_box(result);
  }

  // What the console programs make of the same card with the same settings.
  ProgramResult console(const std::string& program, std::vector<std::string> args, const Env& env) {
    ProgramRun run;
    run.args = {program_path(program)};
    run.args.insert(run.args.end(), args.begin(), args.end());
    run.env = env;
    run.unset_env = kUnsetLinkEnv;
    run.cwd = work.path();
    run.stdin_null = true;
    run.timeout_ms = 60000;
    return run_program(run);
  }

  void expect_outputs_match_console(const std::string& driver, const Env& env) {
    ProgramResult read =
        console("harvest",
                {"driver=" + driver, "prompt=0", "recordoutput=out/console.dat", "commentoutput=out/console.txt",
                 "optionoutput=out/console.opt", "format=raw", "filter=all", "logfile=out/console.log"},
                env);
    ASSERT_EQ(read.exit_code, 0) << read_file(work.file("out/console.log"));
    EXPECT_GT(read_file(work.file("out/rec.dat")).size(), 300u * 30);
    EXPECT_EQ(read_file(work.file("out/rec.dat")), read_file(work.file("out/console.dat")));
    // The user who ran the front end made its files.
    struct stat st = {};
    EXPECT_EQ(stat(work.file("out/rec.dat").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kUnprivilegedUid);
    EXPECT_EQ(read_file(work.file("out/rec.txt")), kComment);
    EXPECT_EQ(read_file(work.file("out/console.txt")), kComment);
    EXPECT_EQ(without_read_date(read_file(work.file("out/rec.opt"))),
              without_read_date(read_file(work.file("out/console.opt"))));
  }

  // `key` in the main window ends the program, which then ends well (under
  // the sanitizers: without a finding).
  void close_panel(const std::string& key) {
    user.keys(main_window, {key});
    EXPECT_TRUE(panel.wait(30000));
    EXPECT_EQ(panel.exit_status(), 0) << panel.error_output();
  }

  // The user's settings folder, made theirs, and with `text` their
  // settings file in it.
  std::string settings_folder() {
    const std::string folder = work.file("config") + "/KOR Labs";
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(give_to_unprivileged_user(folder));
    return folder;
  }
  void write_settings(const std::string& text) {
    const std::string file = settings_folder() + "/QXPANEL.conf";
    write_file(file, text);
    EXPECT_TRUE(give_to_unprivileged_user(file));
  }
  std::string settings() const { return read_file(work.file("config") + "/KOR Labs/QXPANEL.conf"); }

  bool temporary_files_left() const { return !std::filesystem::is_empty(work.file("tmp")); }

  static xsession::XServer* server;
  TempDir work;
  xsession::User user{server ? server->display() : ""};
  BackgroundProgram panel;
  std::string main_window;
  std::unique_ptr<LoggerSim> slow_logger;
};

xsession::XServer* QxpanelOnX::server = nullptr;

TEST_F(QxpanelOnX, PrimerThenHarvestThroughTheLogger) {
  const std::string card = work.file("card.img");
  write_file(card, std::string(kSectors * 512, '\x5A'));
  auto sim = std::make_unique<LoggerSim>(work.path(), card);
  ASSERT_TRUE(sim->running());
  ASSERT_TRUE(give_to_dialout(sim->device()));
  start_panel(link_env(work.path()));
  confirm_general();
  set_harvest_files();
  run_primer(true, "Card successfully initialized", {}, true);
  sim.reset();

  // The same preparation by the console program, on a card of its own.
  TempDir other;
  const std::string console_card = other.file("card.img");
  write_file(console_card, std::string(kSectors * 512, '\x5A'));
  write_file(work.file("comment.txt"), kComment);
  {
    LoggerSim console_sim(other.path(), console_card);
    std::vector<std::string> args = {"driver=****CARDHOST", "comment=comment.txt", "logfile=out/primer.log"};
    args.insert(args.end(), kPrimerDefaults.begin(), kPrimerDefaults.end());
    ProgramResult prepared = console("primer", args, link_env(other.path()));
    ASSERT_EQ(prepared.exit_code, 0) << read_file(work.file("out/primer.log"));
  }
  EXPECT_TRUE(same_preparation(console_card, card));

  record_on(card, 400);
  sim = std::make_unique<LoggerSim>(work.path(), card);
  ASSERT_TRUE(give_to_dialout(sim->device()));
  run_harvest(true, "Card successfully read");
  expect_outputs_match_console("****CARDHOST", link_env(work.path()));
  EXPECT_FALSE(file_exists(editor(".arg")));
  EXPECT_FALSE(temporary_files_left());

  // Enter closes the main window.
  close_panel("Return");
}

TEST_F(QxpanelOnX, PrimerThenHarvestThroughThePcCardDriver) {
  const std::string card = work.file("card.img");
  KorSimProcess driver;
  start_with_pc_card(card, driver);
  set_harvest_files();
  run_primer(false, "Card successfully initialized");

  TempDir other;
  const std::string console_card = other.file("card.img");
  write_file(console_card, std::string(kSectors * 512, '\x5A'));
  write_file(work.file("comment.txt"), kComment);
  {
    KorSimProcess console_driver;
    ASSERT_TRUE(console_driver.start(program_path("qx-kor-sim"),
                                     {"--dir", other.path(), "--device", "pellix97", "--card", "0=" + console_card}));
    std::vector<std::string> args = {"driver=\\\\.\\pellix97", "slot=0", "comment=comment.txt",
                                     "logfile=out/primer.log"};
    args.insert(args.end(), kPrimerDefaults.begin(), kPrimerDefaults.end());
    ProgramResult prepared = console("primer", args, {{"QX_KOR_DIR", other.path()}});
    ASSERT_EQ(prepared.exit_code, 0) << read_file(work.file("out/primer.log"));
  }
  EXPECT_TRUE(same_preparation(console_card, card));

  record_on(card, 400);
  run_harvest(false, "Card successfully read");
  expect_outputs_match_console("\\\\.\\pellix97", {{"QX_KOR_DIR", work.path()}});
  EXPECT_FALSE(temporary_files_left());

  // Esc closes the main window, also right after a dialog from a menu.
  const std::string primer_settings = open({"alt+s", "p"}, "Parameters for Primer");
  user.keys(primer_settings, {"Escape"});
  ASSERT_TRUE(user.gone("Parameters for Primer"));
  close_panel("Escape");
}

TEST_F(QxpanelOnX, AFailureShowsTheLogInTheEditor) {
  // No logger: COM1 leads nowhere.
  start_panel({{"QX_COM1_DEVICE", work.file("no-logger")}});
  confirm_general();
  // The box names the last error line.
  run_primer(true, "Init done!\nThere were errors. Review Logfile !!\n\nERROR: opening PC Card on ****CARDHOST",
             [&] { editor_started(); });
  const std::string argument = read_file(editor(".arg"));
  EXPECT_EQ(argument.rfind(work.file("tmp/Tmp"), 0), 0u) << argument;
  const std::string log = read_file(editor(".log"));
  // The port's message names the device and the system's reason.
  EXPECT_NE(log.find(" ERROR: error opening COM1: " + work.file("no-logger") + ": No such file or directory\n"),
            std::string::npos)
      << log;
  EXPECT_TRUE(xsession::wait_until([&] { return !temporary_files_left(); }, 30000));
  close_panel("Escape");
}

TEST_F(QxpanelOnX, CancelEndsALongReadingWithUserBreak) {
  const std::string progress = start_long_reading();
  ASSERT_FALSE(progress.empty());
  user.keys(progress, {"space"});  // the Cancel button has the keyboard
  answer_box("Read done!\nThere were errors. Review Logfile !!\n\nERROR: user break", [&] { editor_started(); });
  const std::string log = read_file(editor(".log"));
  // The break is the last error, with no read error after it.
  EXPECT_NE(log.find(" ERROR: user break\n"), std::string::npos) << log;
  EXPECT_EQ(log.find(" ERROR: user break\n"), log.rfind(" ERROR: ")) << log;
  EXPECT_FALSE(temporary_files_left());
  close_panel("Escape");
}

// SIGTERM during a reading ends it as Cancel does: the program removes its
// temporary files, says on standard error that the record file is
// incomplete, and then ends by the signal, without a box.
TEST_F(QxpanelOnX, SigtermEndsAReadingAsAUserBreakAndThenTheProgram) {
  ASSERT_FALSE(start_long_reading().empty());
  ASSERT_TRUE(xsession::wait_until([&] { return file_exists(work.file("out/long.dat")); }, 30000));
  panel.send_signal(SIGTERM);
  ASSERT_TRUE(panel.wait(30000));
  EXPECT_EQ(panel.end_signal(), SIGTERM);
  EXPECT_NE(panel.error_output().find(": SIGTERM: the record file " + work.file("out/long.dat") + " is incomplete\n"),
            std::string::npos)
      << panel.error_output();
  EXPECT_FALSE(temporary_files_left());
  EXPECT_FALSE(file_exists(editor(".arg")));
}

// Esc on the main window during a reading asks first; Yes ends the reading
// as Cancel does, and the program ends once its result box is answered.
TEST_F(QxpanelOnX, EscDuringAReadingAsksThenCancelsAndCloses) {
  ASSERT_FALSE(start_long_reading().empty());
  user.keys(main_window, {"Escape"});
  answer_box("An operation is running. Cancel it and close?");  // Return: Yes
  answer_box("Read done!\nThere were errors. Review Logfile !!\n\nERROR: user break", [&] { editor_started(); });
  EXPECT_TRUE(panel.wait(30000));
  EXPECT_EQ(panel.exit_status(), 0) << panel.error_output();
  const std::string log = read_file(editor(".log"));
  EXPECT_NE(log.find(" ERROR: user break\n"), std::string::npos) << log;
}

// A reading that would write one file twice, or a disk, does not start: a
// box names the names before any progress window, and the disk and the
// folder stay as they were.
TEST_F(QxpanelOnX, AReadingThatWouldWriteOneFileTwiceOrADiskDoesNotStart) {
  const std::string image = work.file("disk.img");
  const std::string bytes(64 * 1024, '\x5A');
  write_file(image, bytes);
  LoopDevice disk(image, false);
  ASSERT_TRUE(disk.attached()) << disk.problem();
  start_panel();
  confirm_general();
  set_harvest_files("out/rec.txt");  // its comment file is out/rec.txt too
  const std::string files = open({"alt+h"}, "Save As");
  user.keys(files, {"Return"});
  answer_box(kRemoveCard);
  answer_box("The operation cannot start.\ncommentoutput " + work.file("out/rec.txt") + " and recordoutput " +
             work.file("out/rec.txt") + " name the same file");
  EXPECT_TRUE(user.window(kProgress, 200).empty());

  set_harvest_files(disk.path(), false);
  const std::string again = open({"alt+h"}, "Save As");
  user.keys(again, {"Return"});
  answer_box(kRemoveCard);
  answer_box("The operation cannot start.\nrecordoutput " + disk.path() + " is a block device, not a file");
  EXPECT_TRUE(read_file(image) == bytes);
  EXPECT_TRUE(std::filesystem::is_empty(work.file("out")));
  EXPECT_FALSE(temporary_files_left());
  close_panel("Escape");
}

// A record file name with a line feed, from the settings file, is refused
// in a box that names it before the progress window opens; an option file
// that is a FIFO in the working folder fails the operation at once.
TEST_F(QxpanelOnX, NamesWithControlCharactersAndFifosAreRefused) {
  write_settings("[Harvest]\nFileData=" + work.file("out/new\\nline.dat") + "\nTimeStamp=0\n");
  start_panel();
  confirm_general();
  std::string files = open({"alt+h"}, "Save As");
  user.keys(files, {"Return"});
  ASSERT_TRUE(user.gone("Save As"));
  answer_box(kRemoveCard);
  answer_box("The name of the record file holds a control character, which no file name may hold:\n" +
             work.file("out/new\\nline.dat"));
  EXPECT_TRUE(std::filesystem::is_empty(work.file("out")));

  ASSERT_EQ(mkfifo(work.file("QXPANEL=1.ini").c_str(), 0600), 0);
  ASSERT_TRUE(give_to_unprivileged_user(work.file("QXPANEL=1.ini")));
  files = open({"alt+h"}, "Save As");
  user.keys(files, {"ctrl+a"});
  user.type(files, work.file("out/rec.dat"));
  user.keys(files, {"Return"});
  ASSERT_TRUE(user.gone("Save As"));
  answer_box(kRemoveCard);
  // Before the log: the error in the box, no empty log in the editor.
  answer_box("Read done!\nThere were errors.\n\nERROR: QXPANEL=1.ini: not a regular file");
  EXPECT_FALSE(file_exists(editor(".arg")));
  EXPECT_TRUE(std::filesystem::is_empty(work.file("out")));
  close_panel("Escape");
}

// F1 in a settings dialog shows the help in the program's own window,
// which takes the keyboard although the dialog is modal.
TEST_F(QxpanelOnX, F1ShowsTheHelpInTheProgram) {
  start_panel({{"PATH", "/nonexistent"}});  // no browser or opener to be found
  const std::string dialog = open({"alt+s", "p"}, "Parameters for Primer");
  user.keys(dialog, {"F1"});
  const std::string help = user.window("Quorvex GUI help");
  ASSERT_FALSE(help.empty());
  user.keys(help, {"Escape"});
  ASSERT_TRUE(user.gone("Quorvex GUI help"));
  user.keys(dialog, {"Escape"});
  ASSERT_TRUE(user.gone("Parameters for Primer"));
  close_panel("Escape");
}

// Settings that cannot be stored are said once, and a leftover lock does
// not stop the program: the first write shows the reason, and the later
// ones neither wait nor ask again.
TEST_F(QxpanelOnX, SettingsThatCannotBeStoredAreSaidOnce) {
  const std::string folder = settings_folder();
  std::filesystem::create_directory_symlink(folder + "/gone", folder + "/QXPANEL.conf.lock");
  start_panel();
  // General stores its lists at OK.
  user.keys(main_window, {"alt+s", "g"});
  std::string dialog = user.window("General Parameters");
  ASSERT_FALSE(dialog.empty());
  user.keys(dialog, {"Return"});
  answer_box("settings cannot be stored: " + folder +
             "/QXPANEL.conf.lock: the lock stays taken (a lock left over can be removed when no QXPANEL runs)");
  ASSERT_TRUE(user.gone("General Parameters"));
  dialog = open({"alt+s", "p"}, "Parameters for Primer");
  user.keys(dialog, {"Return"});
  ASSERT_TRUE(user.gone("Parameters for Primer"));
  // Review could not be stored either.
  user.keys(main_window, {"alt+p"});
  answer_box("Please review the settings before using Primer/Harvest");
  close_panel("Escape");
}

// The same program under openbox, a window manager as a user's desktop
// has: frames with a close button, Alt+F4. Pictures of the windows go to
// qxpanel-openbox-<name>.png in the tests' folder of the build.
class QxpanelOnOpenbox : public QxpanelOnX {
 protected:
  static void SetUpTestSuite() {
    QxpanelOnX::SetUpTestSuite();
    if (!server) return;
    manager = new xsession::WindowManager;
    ASSERT_TRUE(manager->start(server->display())) << "openbox did not take the screen";
  }
  static void TearDownTestSuite() {
    if (manager) manager->stop();
    delete manager;
    manager = nullptr;
    QxpanelOnX::TearDownTestSuite();
  }

  xsession::Frame frame(const std::string& id) const {
    xsession::Frame f;
    EXPECT_TRUE(xsession::frame_of(server->display(), id, &f)) << id;
    return f;
  }
  void picture(const std::string& id, const std::string& name) const {
    xsession::Picture p;
    ASSERT_TRUE(xsession::grab_window(server->display(), id, &p)) << name;
    const QImage image(p.rgb.data(), p.width, p.height, 3 * p.width, QImage::Format_RGB888);
    EXPECT_TRUE(image.save(QString::fromStdString("qxpanel-openbox-" + name + ".png"))) << name;
  }

  static xsession::WindowManager* manager;
};

xsession::WindowManager* QxpanelOnOpenbox::manager = nullptr;

// The progress window keeps its width while the rate and the time left
// appear, and Alt+F4 (as its close button) asks the main window's
// question first: Yes ends the reading as Cancel does.
TEST_F(QxpanelOnOpenbox, TheProgressWindowKeepsItsWidthAndAsksBeforeItCloses) {
  const std::string progress = start_long_reading();
  ASSERT_FALSE(progress.empty());
  ASSERT_TRUE(xsession::wait_until([&] { return frame(progress).width > 0; }, 10000));
  const int width = frame(progress).width;
  // The time left comes after two seconds of counts.
  const auto shown = std::chrono::steady_clock::now();
  ASSERT_TRUE(xsession::wait_until(
      [&] { return std::chrono::steady_clock::now() - shown > std::chrono::milliseconds(3500); }, 10000));
  EXPECT_EQ(frame(progress).width, width);
  picture(progress, "progress");
  user.keys(progress, {"alt+F4"});
  answer_box("An operation is running. Cancel it and close?", [&] { picture(user.window(kBox), "progress-close"); });
  answer_box("Read done!\nThere were errors. Review Logfile !!\n\nERROR: user break", [&] { editor_started(); });
  EXPECT_TRUE(user.gone(kProgress));
  close_panel("Escape");
  EXPECT_FALSE(temporary_files_left());
}

// SIGTERM while the result box is up closes it and ends the program by
// the signal, as during an operation, without its temporary files.
TEST_F(QxpanelOnOpenbox, SigtermWhileTheResultBoxIsShownEndsTheProgram) {
  const std::string card = work.file("card.img");
  KorSimProcess driver;
  start_with_pc_card(card, driver);
  set_harvest_files();
  run_primer(false, "Card successfully initialized");
  record_on(card, 50);
  const std::string files = open({"alt+h"}, "Save As");
  user.keys(files, {"Return"});
  const std::string box = user.window(kBox);
  ASSERT_FALSE(box.empty());
  ASSERT_EQ(user.box_message(box, "Card successfully read"), "Card successfully read");
  picture(box, "result");
  panel.send_signal(SIGTERM);
  ASSERT_TRUE(panel.wait(30000));
  EXPECT_EQ(panel.end_signal(), SIGTERM);
  EXPECT_FALSE(temporary_files_left());
  EXPECT_EQ(panel.error_output().find("incomplete"), std::string::npos) << panel.error_output();
}

// Stored values that are in no list show the defaults, and OK stores them.
TEST_F(QxpanelOnOpenbox, StoredValuesInNoListShowTheDefaults) {
  write_settings("[Primer]\nSrcDataBits=99\nSrcParity=Q\nMemFull=explode\n\n[Harvest]\nFormat=EBCDIC\n");
  start_panel();
  std::string dialog = open({"alt+s", "p"}, "Parameters for Primer");
  picture(dialog, "primer-defaults");
  user.keys(dialog, {"Return"});
  ASSERT_TRUE(user.gone("Parameters for Primer"));
  dialog = open({"alt+s", "h"}, "Parameters for Harvest");
  user.keys(dialog, {"Return"});
  ASSERT_TRUE(user.gone("Parameters for Harvest"));
  const std::string stored = settings();
  for (const char* line : {"SrcDataBits=8\n", "SrcParity=N\n", "MemFull=stop_logger\n", "Format=raw\n"})
    EXPECT_NE(stored.find(line), std::string::npos) << line << stored;
  close_panel("Escape");
}

// A position saved at scale 1 keeps the whole window, frame and all, on
// the screen at QT_SCALE_FACTOR=2, where the screen is half as large.
TEST_F(QxpanelOnOpenbox, APositionFromAnotherScaleKeepsTheWindowOnTheScreen) {
  write_settings("[WindowPos]\nLeft=420\nRight=720\nTop=300\nBottom=500\n");
  start_panel({{"QT_SCALE_FACTOR", "2"}});
  const auto on_screen = [&] {
    const xsession::Frame f = frame(main_window);
    return f.width > 0 && f.x >= 0 && f.y >= 0 && f.x + f.width <= 1024 && f.y + f.height <= 768;
  };
  EXPECT_TRUE(xsession::wait_until(on_screen, 5000));
  const xsession::Frame f = frame(main_window);
  EXPECT_TRUE(on_screen()) << f.x << "," << f.y << " " << f.width << "x" << f.height;
  close_panel("Escape");
}

}  // namespace
