// qxpanel on a real X display with a USB serial adapter present (the
// logger emulator's pseudo-terminal behind ttyUSB0 and a by-id name, in a
// device folder of the test's own, the device owned by the group dialout):
// the user, who is not root, picks the adapter by its name in the COM-Port
// box. A member of dialout reads a card through it, though COM1 leads
// nowhere; a user outside the group is told which group to join.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "qxpanel/text_editor_testing.h"
#include "sim/cardwriter/card_recording_testing.h"
#include "tests/link/logger_sim_process.h"
#include "tests/qxpanel/x_session.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unprivileged_user.h"

namespace {

constexpr char kMain[] = "Quorvex GUI";
constexpr char kBox[] = "QXPANEL";
constexpr char kGeneral[] = "General Parameters";
constexpr char kAdapter[] = "usb-Quorvex_Link_Adapter_Q0001-if00-port0";

class SerialAdapterOnX : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.start()) << server.error_output();
    std::string problem;
    ASSERT_TRUE(xsession::make_user_session(server, work.path(), &problem)) << problem;
    for (const char* folder : {"out", "root/dev/serial/by-id"}) std::filesystem::create_directories(work.file(folder));
    writeEditorStandIn(work.file("editor"));
    chmod(work.file("editor").c_str(), 0755);
    write_file(work.file("registry.reg"), "Windows Registry Editor Version 5.00\n\n");
    // What the user owns besides the session's folders: the folder of the
    // records, the registry.
    for (const char* owned : {"out", "registry.reg"}) ASSERT_TRUE(give_to_unprivileged_user(work.file(owned)));

    const std::string card = work.file("card.img");
    ProgramRun prepare;
    prepare.args = {program_path("qx-cardgen"), "prepare", card, "--sectors", "200"};
    prepare.stdin_null = true;
    ASSERT_EQ(run_program(prepare).exit_code, 0);
    const cardwriter::ImageRecording recorded = cardwriter::record_on_image(
        card, 200, [](int i) { return std::string(size_t(40 + i % 90), char('a' + i % 26)); });
    ASSERT_EQ(recorded.error, "");
    sim = std::make_unique<LoggerSim>(work.path(), card);
    ASSERT_TRUE(sim->running());
    // The adapter's device as udev leaves it: the group dialout may use it.
    const std::string tty = sim->device();
    ASSERT_TRUE(give_to_dialout(tty));
    ASSERT_EQ(symlink(tty.c_str(), work.file("root/dev/ttyUSB0").c_str()), 0);
    ASSERT_EQ(symlink("../../ttyUSB0", by_id.c_str()), 0);
  }
  void TearDown() override {
    panel.stop();
    server.stop();
  }

  // qxpanel as the user, a member of the supplementary groups `groups`.
  void start_panel(const std::vector<gid_t>& groups) {
    std::vector<std::pair<std::string, std::string>> env = link_env(work.path());
    env.push_back({"QX_COM1_DEVICE", work.file("no-such-port")});
    const auto session = xsession::user_session_environment(server.display(), work.path());
    env.insert(env.end(), session.begin(), session.end());
    env.insert(env.end(), {{"QX_EDITOR", work.file("editor")},
                           {"QX_REGISTRY", work.file("registry.reg")},
                           {"QX_SERIAL_ROOT", work.file("root")}});
    ProgramStart start;
    start.args = as_unprivileged_user({program_path("qxpanel")}, groups);
    start.env = env;
    start.unset_env = kUnsetLinkEnv;
    start.cwd = work.path();
    ASSERT_TRUE(panel.start(start));
    user = xsession::User(server.display());
    main_window = user.window(kMain);
    ASSERT_FALSE(main_window.empty()) << panel.error_output();
  }

  // General: COM-Port (Alt+C) holds COM1 to COM9, then the adapter, which
  // is stored by its by-id name.
  void choose_adapter() {
    user.keys(main_window, {"alt+s", "g"});
    const std::string general = user.window(kGeneral);
    ASSERT_FALSE(general.empty());
    user.keys(general, {"alt+c", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Return"});
    ASSERT_TRUE(user.gone(kGeneral));
    const std::string settings = work.file("config/KOR Labs/QXPANEL.conf");
    ASSERT_TRUE(xsession::wait_until([&] { return read_file(settings).find(kAdapter) != std::string::npos; }, 10000))
        << read_file(settings);
    EXPECT_NE(read_file(settings).find("LgrPort=" + by_id), std::string::npos) << read_file(settings);
  }

  // Harvest into out/rec.dat: the file dialog, then the request to take
  // the card out.
  void start_harvest() {
    user.keys(main_window, {"alt+h"});
    const std::string files = user.window("Save As");
    ASSERT_FALSE(files.empty());
    user.keys(files, {"ctrl+a"});
    user.type(files, work.file("out/rec.dat"));
    user.keys(files, {"Return"});
    answer_box("Please remove the PC Card from the Quorvex\nand click on OK");
  }

  void answer_box(const std::string& message) { ASSERT_EQ(user.answer_box(kBox, message), ""); }

  void end_panel() {
    user.keys(main_window, {"Return"});
    EXPECT_TRUE(panel.wait(30000));
    EXPECT_EQ(panel.exit_status(), 0) << panel.error_output();
  }

  xsession::XServer server;
  TempDir work;
  const std::string by_id = work.file("root/dev/serial/by-id/") + kAdapter;
  std::unique_ptr<LoggerSim> sim;
  BackgroundProgram panel;
  xsession::User user{""};
  std::string main_window;
};

TEST_F(SerialAdapterOnX, AMemberOfDialoutChoosesTheAdapterByItsNameAndReadsThrough) {
  ASSERT_NO_FATAL_FAILURE(start_panel({kDialoutGid}));
  ASSERT_NO_FATAL_FAILURE(choose_adapter());
  ASSERT_NO_FATAL_FAILURE(start_harvest());
  ASSERT_NO_FATAL_FAILURE(answer_box("Card successfully read"));
  EXPECT_GT(read_file(work.file("out/rec.dat")).size(), 200u * 40);
  end_panel();
}

// The failure box names the group to join, not only that the card could
// not be opened.
TEST_F(SerialAdapterOnX, AUserOutsideDialoutIsToldWhichGroupToJoin) {
  ASSERT_NO_FATAL_FAILURE(start_panel({}));
  ASSERT_NO_FATAL_FAILURE(choose_adapter());
  ASSERT_NO_FATAL_FAILURE(start_harvest());
  ASSERT_NO_FATAL_FAILURE(
      answer_box("Read done!\nThere were errors. Review Logfile !!\n\nerror opening COM1: " + by_id +
                 ": Permission denied; add yourself to the group dialout, then log in "
                 "again"));
  end_panel();
}

}  // namespace
