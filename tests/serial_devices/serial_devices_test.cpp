// Serial devices as a user meets them: a USB adapter chosen by its by-id
// name, as a user who is not root; a device the user may not open; and a
// port left as it was found.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/link/logger_sim_process.h"
#include "tests/support/pseudo_terminal.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unprivileged_user.h"

namespace {

std::string stty_all(const std::string& device) {
  ProgramRun stty;
  stty.args = {"/usr/bin/stty", "-F", device, "-a"};
  stty.stdin_null = true;
  return run_program(stty).out;
}

// linecast sets the line to 115200 in raw mode; after it, the line shows
// what it showed before, as stty sees it.
TEST(SerialDevice, LinecastLeavesThePortAsItFoundIt) {
  TempDir dir;
  PseudoTerminal line;
  ASSERT_TRUE(line.ok());
  const std::string before = stty_all(line.slave_path());
  ASSERT_NE(before.find("speed 38400 baud"), std::string::npos) << before;
  ASSERT_NE(before.find("min = 1"), std::string::npos) << before;
  ASSERT_NE(before.find("-clocal"), std::string::npos) << before;
  write_file(dir.file("lines.txt"), "one ######\ntwo ######\n");
  ProgramRun linecast;
  linecast.args = {program_path("linecast"), dir.file("lines.txt")};
  linecast.env = {
      {"QX_COM", "1"}, {"QX_COM1_DEVICE", line.slave_path()}, {"QX_BAUDRATE", "115200"}, {"QX_LINEDELAY", "0"}};
  linecast.unset_env = {"QX_PARAMETER"};
  linecast.stdin_null = true;
  line.start_collecting();
  const ProgramResult result = run_program(linecast);
  EXPECT_EQ(line.stop_collecting(), "one 000001\ntwo 000002\n");
  EXPECT_EQ(result.exit_code, 0) << result.out;
  EXPECT_EQ(stty_all(line.slave_path()), before);
}

// A device that only its group may open: the message says so and names the
// group to join, for the logger link and for linecast alike.
TEST(SerialDevice, APortTheUserMayNotOpenNamesTheGroupToJoin) {
  TempDir dir;
  PseudoTerminal line;
  ASSERT_TRUE(line.ok());
  ASSERT_TRUE(give_to_dialout(line.slave_path()));
  ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
  const std::string reason =
      line.slave_path() + ": Permission denied; add yourself to the group dialout, then log in again";

  ProgramRun harvest;
  harvest.args = as_unprivileged_user({program_path("harvest"), "driver=****" + line.slave_path(), "prompt=0"});
  harvest.unset_env = {"QX_COM", "QX_COM1_DEVICE"};
  harvest.cwd = dir.path();
  harvest.stdin_null = true;
  const ProgramResult read = run_program(harvest);
  EXPECT_EQ(read.exit_code, 1);
  EXPECT_NE(read.out.find("ERROR: error opening COM1: " + reason + "\n"), std::string::npos) << read.out;

  ProgramRun linecast;
  linecast.args = as_unprivileged_user({program_path("linecast")});
  linecast.env = {{"QX_COM", "1"}, {"QX_COM1_DEVICE", line.slave_path()}};
  linecast.cwd = dir.path();
  linecast.stdin_data = "x\n";
  const ProgramResult cast = run_program(linecast);
  EXPECT_NE(cast.out.find("error opening COM1: " + reason + "\n"), std::string::npos) << cast.out;
}

// A user in dialout, not root, reads a card through the adapter named by
// its /dev/serial/by-id name, set in the driver option alone: no variable
// names the port.
TEST(SerialDevice, AUserInDialoutReadsACardThroughAnAdapterByName) {
  TempDir dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
  const std::string card = dir.file("card.img");
  ProgramRun prepare;
  prepare.args = {program_path("qx-cardgen"), "prepare", card, "--sectors", "96"};
  prepare.stdin_null = true;
  ASSERT_EQ(run_program(prepare).exit_code, 0);
  std::string data;
  for (int i = 0; data.size() < 20000; ++i) data += "line " + std::to_string(i) + "\n";
  write_file(dir.file("data.txt"), data);
  ProgramRun record;
  record.args = {program_path("qx-cardgen"), "record", card, dir.file("data.txt")};
  record.stdin_null = true;
  ASSERT_EQ(run_program(record).exit_code, 0);

  LoggerSim sim(dir.path(), card);
  ASSERT_TRUE(sim.running());
  const std::string tty = sim.device();
  ASSERT_TRUE(give_to_dialout(tty));
  // The adapter as udev names it: /dev/serial/by-id/<name> -> ../../ttyUSB0.
  const std::string dev = dir.file("dev");
  ASSERT_EQ(mkdir(dev.c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dev + "/serial").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dev + "/serial/by-id").c_str(), 0755), 0);
  ASSERT_EQ(symlink(tty.c_str(), (dev + "/ttyUSB0").c_str()), 0);
  const std::string by_id = dev + "/serial/by-id/usb-Quorvex_Link_Adapter_Q0001-if00-port0";
  ASSERT_EQ(symlink("../../ttyUSB0", by_id.c_str()), 0);

  ProgramRun harvest;
  // The same user, a member of dialout.
  harvest.args = as_unprivileged_user({program_path("harvest"), "driver=****" + by_id, "prompt=0", "format=raw",
                                       "recordoutput=" + dir.file("records.txt")},
                                      {kDialoutGid});
  harvest.env = link_env(dir.path());
  harvest.unset_env = {"QX_COM", "QX_MAXRATE", "QX_COM1_DEVICE"};
  harvest.cwd = dir.path();
  harvest.stdin_null = true;
  const ProgramResult result = run_program(harvest);
  EXPECT_EQ(result.exit_code, 0) << result.out;
  EXPECT_EQ(read_file(dir.file("records.txt")), data);
  struct stat st;
  ASSERT_EQ(stat(dir.file("records.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kUnprivilegedUid);
}

}  // namespace
