// A user who is not root prepares and reads a card in a card reader: the
// programs ask UDisks2 (here its stand-in on a bus of the test's own) to
// open the disk, and every refusal says what to do.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "sim/udisks/udisks_stand_in_testing.h"
#include "tests/support/loop_device.h"
#include "tests/support/run_program.h"
#include "tests/support/system_bus.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unprivileged_user.h"

using ::testing::HasSubstr;

namespace {

const char kAdvice[] =
    "ERROR: to use the card reader without root, install the package udisks2 and allow the access when the desktop "
    "asks, or add yourself to the group disk and log in again, or run as root";

std::string read_all(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// An option file without its lines that change from one reading to the
// next (the read date) or from one preparation to the next (the master
// number).
std::string options_of(const std::string& path, bool with_master = true) {
  std::istringstream file(read_all(path));
  std::string kept;
  for (std::string line; std::getline(file, line);) {
    if (line.rfind("# read date:", 0) == 0) continue;
    if (!with_master && line.rfind("# master number:", 0) == 0) continue;
    kept += line + "\n";
  }
  return kept;
}

class CardReader : public ::testing::Test {
 protected:
  void SetUp() override {
    chmod(dir.path().c_str(), 0777);  // the other user writes its files here
    write_file(image, std::string(4096 * 512, '\0'));
    loop = std::make_unique<LoopDevice>(image, false);
    ASSERT_TRUE(loop->attached()) << loop->problem();
    ASSERT_EQ(symlink(loop->path().c_str(), by_id.c_str()), 0);
    ASSERT_TRUE(bus.start()) << bus.error();
  }

  void start_service(const std::string& options = "") {
    ASSERT_TRUE(udisks.start(bus)) << udisks.error();
    ASSERT_TRUE(udisks.add_reader("r1", loop->path(), by_id, options)) << udisks.error();
  }

  // qx-loop-reader `program` on the reader, as `user` (0: root, else nobody).
  ProgramResult run(const std::string& program, std::vector<std::string> options, bool root = false,
                    const std::string& bus_address = "") {
    ProgramRun run;
    run.args = {program_path("qx-loop-reader"), program, "driver=" + by_id, "prompt=0"};
    run.args.insert(run.args.end(), options.begin(), options.end());
    if (!root) run.args = as_unprivileged_user(run.args);
    run.env = {{"DBUS_SYSTEM_BUS_ADDRESS", bus_address.empty() ? bus.address() : bus_address}};
    run.cwd = dir.path();
    run.stdin_null = true;
    return run_program(run);
  }

  ProgramResult prepare(bool root = false) { return run("primer", {"protocol=0xBD4BA208", "timeout=100"}, root); }
  ProgramResult read_into(const std::string& name, bool root = false) {
    return run("harvest", {"recordoutput=" + name + ".dat", "optionoutput=" + name + ".ini"}, root);
  }

  TempDir dir;
  std::string image = dir.file("card.img");
  std::string by_id = dir.file("usb-Generic_SD_MMC_Reader_r1-0:0");
  std::unique_ptr<LoopDevice> loop;
  SystemBus bus;
  UDisksStandIn udisks;
};

TEST_F(CardReader, UserPreparesAndReadsTheCardAsRootDoes) {
  start_service();
  const ProgramResult primer = prepare();
  ASSERT_EQ(primer.exit_code, 0) << primer.out << primer.err;
  EXPECT_THAT(primer.out, ::testing::Not(HasSubstr("ERROR")));
  const ProgramResult user = read_into("user");
  ASSERT_EQ(user.exit_code, 0) << user.out;
  const ProgramResult root = read_into("root", true);
  ASSERT_EQ(root.exit_code, 0) << root.out;
  EXPECT_THAT(read_all(dir.file("user.ini")), HasSubstr("timeout=100"));
  EXPECT_EQ(options_of(dir.file("user.ini")), options_of(dir.file("root.ini")));
  EXPECT_FALSE(read_all(dir.file("user.dat")).empty());
  EXPECT_EQ(read_all(dir.file("user.dat")), read_all(dir.file("root.dat")));

  // Prepared by root the same way, the card reads the same.
  const ProgramResult again = prepare(true);
  ASSERT_EQ(again.exit_code, 0) << again.out;
  ASSERT_EQ(read_into("root2", true).exit_code, 0);
  EXPECT_EQ(options_of(dir.file("user.ini"), false), options_of(dir.file("root2.ini"), false));
}

// A card with its lock switch set (a loop device attached read-only) is
// read, by root and through UDisks2 alike, and a preparation is refused
// with the system's reason before anything is written.
TEST_F(CardReader, WriteProtectedCardIsReadAndNotPrepared) {
  const std::string card = dir.file("locked.img");
  const std::string recorded = "a recording on a locked card\n";
  write_file(dir.file("data.bin"), recorded);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"prepare", card, "--sectors", "4096", "--master", "7"},
        std::vector<std::string>{"record", card, dir.file("data.bin")}}) {
    ProgramRun cardgen;
    cardgen.args = {program_path("qx-cardgen")};
    cardgen.args.insert(cardgen.args.end(), args.begin(), args.end());
    const ProgramResult made = run_program(cardgen);
    ASSERT_EQ(made.exit_code, 0) << made.err;
  }
  const LoopDevice locked(card, false, true);
  ASSERT_TRUE(locked.attached()) << locked.problem();
  ASSERT_EQ(unlink(by_id.c_str()), 0);
  ASSERT_EQ(symlink(locked.path().c_str(), by_id.c_str()), 0);
  ASSERT_TRUE(udisks.start(bus)) << udisks.error();
  ASSERT_TRUE(udisks.add_reader("r1", locked.path(), by_id)) << udisks.error();
  const std::string before = read_all(card);
  for (const bool root : {true, false}) {
    SCOPED_TRACE(root ? "root" : "through UDisks2");
    const std::string name = root ? "root.raw" : "user.raw";
    const ProgramResult read = run("harvest", {"format=raw", "recordoutput=" + name}, root);
    EXPECT_EQ(read.exit_code, 0) << read.out;
    EXPECT_EQ(read_all(dir.file(name)), recorded);
    const ProgramResult prepared = run("primer", {"protocol=0xBD4BA208"}, root);
    EXPECT_EQ(prepared.exit_code, 1);
    EXPECT_THAT(prepared.out,
                HasSubstr("ERROR: opening PC Card on " + by_id + "\nERROR: " + by_id + ": Read-only file system\n"));
  }
  udisks.stop();
  EXPECT_EQ(read_all(card), before);
}

TEST_F(CardReader, RefusalsLeaveTheCardAndSayWhy) {
  const std::string loop_path = loop->path();
  struct Case {
    const char* name;
    std::string options;  // of the reader; "-": no service
    std::string bus;      // another bus address
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"fixed disk", "Removable=0", "", {"ERROR: UDisks2 reports " + loop_path + " as not removable"}},
      {"mounted", "MountPoint=/media/user/CARD", "", {"ERROR: " + loop_path + "p1 is mounted on /media/user/CARD"}},
      {"refused",
       "Refuse=1",
       "",
       {"ERROR: no permission to open " + loop_path +
            ", and UDisks2 refused to open it: Not authorized to perform operation",
        kAdvice}},
      {"no service",
       "-",
       "",
       {"ERROR: no permission to open " + loop_path + ", and no UDisks2 service on the system bus", kAdvice}},
      {"no bus",
       "-",
       "unix:path=" + dir.file("no-bus"),
       {"ERROR: no permission to open " + loop_path + ", and no system bus to ask UDisks2 (No such file or directory)",
        kAdvice}},
  };
  const std::string before = read_all(loop_path);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.options != "-") start_service(c.options);
    for (const char* program : {"primer", "harvest"}) {
      const std::string option = program == std::string("primer") ? "protocol=0xBD4BA208" : "recordoutput=r.dat";
      const ProgramResult result = run(program, {option}, false, c.bus);
      EXPECT_EQ(result.exit_code, 1) << program;
      for (const std::string& line : c.lines) EXPECT_THAT(result.out, HasSubstr(line + "\n")) << program;
      EXPECT_THAT(result.out, HasSubstr("ERROR: opening PC Card on " + by_id)) << program;
    }
    udisks.stop();
  }
  EXPECT_EQ(read_all(loop_path), before);
}

}  // namespace
