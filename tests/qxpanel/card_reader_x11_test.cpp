// A user who is not root prepares and reads a card in a card reader from
// qxpanel on a real X display: General lists the reader that UDisks2 (its
// stand-in, on a system bus of the test's own) shows, and Primer and
// Harvest get the disk from UDisks2 through OpenDevice. The card reads as
// harvest run as root reads it. The reader's disk is a loop device, taken
// for a card reader by qx-loop-panel (tests/cardreader/loop_readers.h).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "qxpanel/text_editor_testing.h"
#include "sim/udisks/udisks_stand_in_testing.h"
#include "tests/qxpanel/x_session.h"
#include "tests/support/loop_device.h"
#include "tests/support/read_date.h"
#include "tests/support/run_program.h"
#include "tests/support/system_bus.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unprivileged_user.h"

namespace {

constexpr char kMain[] = "Quorvex GUI";
constexpr char kBox[] = "QX-LOOP-PANEL";  // boxes bear the program's name

class CardReaderOnX : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.start()) << server.error_output();
    std::string problem;
    ASSERT_TRUE(xsession::make_user_session(server, work.path(), &problem)) << problem;
    for (const char* folder : {"out", "by-id"}) {
      std::filesystem::create_directory(work.file(folder));
      ASSERT_TRUE(give_to_unprivileged_user(work.file(folder)));
    }
    writeEditorStandIn(work.file("editor"));
    chmod(work.file("editor").c_str(), 0755);
    write_file(image, std::string(4096 * 512, '\0'));
    loop = std::make_unique<LoopDevice>(image, false);
    ASSERT_TRUE(loop->attached()) << loop->problem();
    ASSERT_EQ(symlink(loop->path().c_str(), by_id.c_str()), 0);
    ASSERT_TRUE(bus.start()) << bus.error();
    ASSERT_TRUE(udisks.start(bus)) << udisks.error();
    ASSERT_TRUE(udisks.add_reader("r1", loop->path(), by_id, "Vendor=Generic;Model=USB SD Reader")) << udisks.error();
  }

  // The binary record file, without a time stamp in its name, and an
  // option file beside it.
  void start_panel() {
    const std::string folder = work.file("config/KOR Labs");
    std::filesystem::create_directory(folder);
    write_file(folder + "/QX-LOOP-PANEL.conf", "[Harvest]\nFormat=binary\nTimeStamp=0\nCreateOpts=1\n");
    for (const std::string& path : {folder, folder + "/QX-LOOP-PANEL.conf"})
      ASSERT_TRUE(give_to_unprivileged_user(path));
    ProgramStart start;
    start.args = as_unprivileged_user({program_path("qx-loop-panel")});
    start.env = xsession::user_session_environment(server.display(), work.path());
    start.env.insert(start.env.end(), {{"DBUS_SYSTEM_BUS_ADDRESS", bus.address()}, {"QX_EDITOR", work.file("editor")}});
    start.cwd = work.file("out");
    ASSERT_TRUE(panel.start(start));
    main_window = user.window(kMain);
    ASSERT_FALSE(main_window.empty()) << panel.error_output();
  }

  std::string open(const std::vector<std::string>& keys, const std::string& title) {
    const std::string id = user.open(main_window, keys, title);
    EXPECT_FALSE(id.empty()) << title << " did not open";
    return id;
  }

  // The next box says `message`; Return answers it.
  void answer_box(const std::string& message) { ASSERT_EQ(user.answer_box(kBox, message), ""); }

  xsession::XServer server;
  TempDir work;
  std::string image = work.file("card.img");
  std::string by_id = work.file("by-id/usb-Generic_USB_SD_Reader_r1-0:0");
  std::unique_ptr<LoopDevice> loop;
  SystemBus bus;
  UDisksStandIn udisks;
  xsession::User user{""};
  BackgroundProgram panel;
  std::string main_window;
};

TEST_F(CardReaderOnX, UserPreparesAndReadsTheCardInTheReader) {
  user = xsession::User(server.display());
  start_panel();
  // General, use Card Reader, OK: once UDisks2 has answered, the reader
  // is listed and stored by its stable name.
  const std::string conf = work.file("config/KOR Labs/QX-LOOP-PANEL.conf");
  ASSERT_TRUE(xsession::wait_until(
      [&] {
        const std::string general = open({"alt+s", "g"}, "General Parameters");
        user.keys(general, {"alt+r"});
        // The access key clicks its radio button 100 ms later.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        user.keys(general, {"Return"});
        const std::string stored = read_file(conf);
        return user.gone("General Parameters") && stored.find("CardReader=" + by_id + "\n") != std::string::npos &&
               stored.find("UseCardReader=1") != std::string::npos;
      },
      20000))
      << read_file(conf);

  const std::string comment = open({"alt+p"}, "About to initialize a card");
  ASSERT_FALSE(comment.empty());
  user.keys(comment, {"Return"});
  answer_box("Card successfully initialized");

  const std::string files = open({"alt+h"}, "Save As");
  user.keys(files, {"ctrl+a"});
  user.type(files, work.file("out/rec.dat"));
  user.keys(files, {"Return"});
  answer_box("Card successfully read");
  user.keys(main_window, {"Escape"});
  EXPECT_TRUE(panel.wait(30000));

  // Root reads the same card the same way.
  ProgramRun run;
  run.args = {program_path("harvest"),
              "driver=" + loop->path(),
              "prompt=0",
              "format=binary",
              "filter=all",
              "recordoutput=" + work.file("root.dat"),
              "optionoutput=" + work.file("root.opt")};
  run.stdin_null = true;
  ASSERT_EQ(run_program(run).exit_code, 1);  // a loop device is no card reader to the plain program
  run.args[0] = program_path("qx-loop-reader");
  run.args.insert(run.args.begin() + 1, "harvest");
  const ProgramResult root = run_program(run);
  ASSERT_EQ(root.exit_code, 0) << root.out;
  // The same but for when each was read.
  EXPECT_NE(read_file(work.file("out/rec.opt")).find("cardsize=4096"), std::string::npos);
  EXPECT_EQ(without_read_date(read_file(work.file("out/rec.opt"))),
            without_read_date(read_file(work.file("root.opt"))));
  EXPECT_GT(read_file(work.file("out/rec.dat")).size(), 10u);
  EXPECT_EQ(read_file(work.file("out/rec.dat")).size(), read_file(work.file("root.dat")).size());
}

}  // namespace
