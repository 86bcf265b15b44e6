// qxpanel on a real X display with a USB serial adapter present (the
// logger emulator's pseudo-terminal behind ttyUSB0 and a by-id name, in a
// device folder of the test's own): the user picks the adapter by its name
// in the COM-Port box, and a reading goes through it, though COM1 leads
// nowhere.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "qxpanel/text_editor_testing.h"
#include "sim/cardwriter/card_recording_testing.h"
#include "tests/link/logger_sim_process.h"
#include "tests/qxpanel/x_session.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr char kMain[] = "Quorvex GUI";
constexpr char kBox[] = "QXPANEL";
constexpr char kGeneral[] = "General Parameters";
constexpr char kAdapter[] = "usb-Quorvex_Link_Adapter_Q0001-if00-port0";

std::string link_target(const std::string& link) {
  char target[4096];
  const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
  return n > 0 ? std::string(target, size_t(n)) : std::string();
}

TEST(SerialAdapterOnX, TheAdapterIsChosenByItsNameAndReadThrough) {
  xsession::XServer server;
  ASSERT_TRUE(server.start()) << server.error_output();
  TempDir work;
  for (const char* folder : {"config", "tmp", "runtime", "out", "root/dev/serial/by-id"}) {
    std::filesystem::create_directories(work.file(folder));
  }
  chmod(work.file("runtime").c_str(), 0700);
  writeEditorStandIn(work.file("editor"));
  write_file(work.file("registry.reg"), "Windows Registry Editor Version 5.00\n\n");

  const std::string card = work.file("card.img");
  ProgramRun prepare;
  prepare.args = {program_path("qx-cardgen"), "prepare", card, "--sectors", "200"};
  prepare.stdin_null = true;
  ASSERT_EQ(run_program(prepare).exit_code, 0);
  const cardwriter::ImageRecording recorded = cardwriter::record_on_image(
      card, 200, [](int i) { return std::string(size_t(40 + i % 90), char('a' + i % 26)); });
  ASSERT_EQ(recorded.error, "");
  LoggerSim sim(work.path(), card);
  ASSERT_TRUE(sim.running());
  ASSERT_EQ(symlink(link_target(sim.link()).c_str(), work.file("root/dev/ttyUSB0").c_str()), 0);
  const std::string by_id = work.file("root/dev/serial/by-id/") + kAdapter;
  ASSERT_EQ(symlink("../../ttyUSB0", by_id.c_str()), 0);

  std::vector<std::pair<std::string, std::string>> env = link_env(work.path());
  env.push_back({"QX_COM1_DEVICE", work.file("no-such-port")});
  const auto session = xsession::session_environment(server.display(), work.path());
  env.insert(env.end(), session.begin(), session.end());
  env.insert(env.end(), {{"TMPDIR", work.file("tmp")},
                         {"QX_EDITOR", work.file("editor")},
                         {"QX_REGISTRY", work.file("registry.reg")},
                         {"QX_SERIAL_ROOT", work.file("root")}});
  ProgramStart start;
  start.args = {program_path("qxpanel")};
  start.env = env;
  start.unset_env = kUnsetLinkEnv;
  start.cwd = work.path();
  BackgroundProgram panel;
  ASSERT_TRUE(panel.start(start));
  xsession::User user(server.display());
  const std::string main_window = user.window(kMain);
  ASSERT_FALSE(main_window.empty()) << panel.error_output();

  // General: COM-Port (Alt+C) holds COM1 to COM9, then the adapter.
  user.keys(main_window, {"alt+s", "g"});
  const std::string general = user.window(kGeneral);
  ASSERT_FALSE(general.empty());
  user.keys(general, {"alt+c", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Return"});
  ASSERT_TRUE(user.gone(kGeneral));
  const std::string settings = work.file("config/KOR Labs/QXPANEL.conf");
  ASSERT_TRUE(xsession::wait_until([&] { return read_file(settings).find(kAdapter) != std::string::npos; }, 10000))
      << read_file(settings);
  EXPECT_NE(read_file(settings).find("LgrPort=" + by_id), std::string::npos) << read_file(settings);

  // Harvest through it: the file dialog, the request to take the card
  // out, then the success box.
  user.keys(main_window, {"alt+h"});
  const std::string files = user.window("Save As");
  ASSERT_FALSE(files.empty());
  user.keys(files, {"ctrl+a"});
  user.type(files, work.file("out/rec.dat"));
  user.keys(files, {"Return"});
  for (const char* message :
       {"Please remove the PC Card from the Quorvex\nand click on OK", "Card successfully read"}) {
    const std::string box = user.window(kBox);
    ASSERT_FALSE(box.empty()) << message;
    ASSERT_EQ(user.box_message(box, message), message);
    user.keys(box, {"Return"});
    // This box goes (the next one may come at once, by the same title).
    ASSERT_TRUE(xsession::wait_until(
        [&] {
          const ProgramResult shown =
              user.xdotool({"search", "--onlyvisible", "--name", std::string("^") + kBox + "$"});
          return shown.out.find(box + "\n") == std::string::npos;
        },
        30000));
  }
  EXPECT_GT(read_file(work.file("out/rec.dat")).size(), 200u * 40);
  user.keys(main_window, {"Return"});
  EXPECT_TRUE(panel.wait(30000));
  EXPECT_EQ(panel.exit_status(), 0) << panel.error_output();
  server.stop();
}

}  // namespace
