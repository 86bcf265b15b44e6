// The driver emulator: what it refuses, and its life as a daemon.
#include "sim/kordriver/kor_sim.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cardaccess/kor_protocol.h"
#include "sim/kordriver/kor_sim_options.h"
#include "sim/kordriver/kor_sim_process_testing.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

// Sends write requests straight to kor_sim_answer, without a socket, and checks both the result
// code and the returned count.
TEST(KorSim, WritesNeedTheGuardAndAConsistentHeader) {
  TempDir scratch;
  const std::string& dir = scratch.path();
  std::string image = dir + "/card.img";
  FILE* f = fopen(image.c_str(), "w");
  // 64 sectors of 512 bytes make 32768 bytes, so the last sector is number 63.
  ASSERT_EQ(ftruncate(fileno(f), 64 * 512), 0);
  fclose(f);

  KorSim sim;
  sim.config.slots.resize(2);
  sim.config.slots[0].image = image;
  // Both slots use the same image, so a different result for slot 1 comes from its write
  // protection alone.
  sim.config.slots[1].image = image;
  sim.config.slots[1].write_protected = true;
  std::string error;
  ASSERT_TRUE(kor_sim_open(&sim, &error)) << error;

  struct Case {
    uint16_t guard;
    uint16_t slot;
    uint32_t byte_count;  // in the header; 512 data bytes follow
    uint64_t offset;
    uint32_t result;
  };
  // The first case is good and each later one changes a single thing. Slot 2 is the first number
  // past the two slots. The last offset, 63 * 512 + 1 = 32257, plus 512 bytes ends at 32769, one
  // byte past the image.
  const Case cases[] = {
      {kKorWriteGuard, 0, 512, 512, 0},
      {0, 0, 512, 512, KOR_ERR_PROTECTED},
      {kKorWriteGuard ^ 1, 0, 512, 512, KOR_ERR_PROTECTED},
      {kKorWriteGuard, 0, 511, 512, KOR_ERR_PARAMETER},
      {kKorWriteGuard, 1, 512, 512, KOR_ERR_PROTECTED},
      {kKorWriteGuard, 2, 512, 512, KOR_ERR_PARAMETER},
      {kKorWriteGuard, 0, 512, 63 * 512 + 1, KOR_ERR_BAD_SECTOR},
  };
  for (const Case& c : cases) {
    // The header overwrites the front of the buffer; the 512 data bytes stay 0x77.
    std::vector<uint8_t> request(kKorWriteHeaderSize + 512, 0x77);
    KorTransfer t = {kKorAccessMode, c.guard, c.slot, c.offset, c.byte_count};
    kor_encode_write_header(t, request.data());
    // Starts at a value no case expects, which shows that a refused write sets the count to 0 and
    // does not just leave it alone.
    uint32_t returned = 99;
    EXPECT_EQ(kor_sim_answer(&sim, kKorRequestWrite, request.data(), uint32_t(request.size()), nullptr, 0, &returned),
              c.result)
        << "guard " << c.guard << " slot " << c.slot << " count " << c.byte_count;
    EXPECT_EQ(returned, c.result == 0 ? 512u : 0u);
  }
  kor_sim_close(&sim);
}

// argv for kor_sim_parse: the program name, then `args`.
std::vector<char*> command_line(std::vector<std::string>& args) {
  // The pointers lead into the strings of `args`, so that vector must outlive the result and stay
  // unchanged.
  std::vector<char*> argv;
  // argv needs writable characters that still exist after the return, hence a static array and not
  // a literal. No null pointer ends the list, as kor_sim_parse goes by argc.
  static char program[] = "qx-kor-sim";
  argv.push_back(program);
  for (std::string& a : args) argv.push_back(a.data());
  return argv;
}

// Uses each option of the table at least once in a single command line, so it also shows that they
// do not disturb one another.
TEST(KorSim, CommandLineSetsTheConfiguration) {
  std::vector<std::string> args;
  std::istringstream words(
      "--device Flex --dir /tmp/kor --card 1=b.img --slots 3 --chs 1=980,8,32 --protect 2 --no-ata 0"
      " --signature KOX --driver-name TavPC32 --version 3.7 --api 0x2.12 --no-large-offset --short-read"
      " --short-write --fail write=0xE0000101@4 --fail info=5 --model M --firmware F --serial S --log requests.log");
  // Words are split at white space, so no value in the text above can hold a space.
  for (std::string word; words >> word;) args.push_back(word);
  std::vector<char*> argv = command_line(args);
  KorSimConfig config;
  std::string error;
  ASSERT_TRUE(kor_sim_parse(int(argv.size()), argv.data(), &config, &error)) << error;
  EXPECT_EQ(config.device, "Flex");
  EXPECT_EQ(config.dir, "/tmp/kor");
  EXPECT_EQ(config.slot_count, 3);
  // The size comes from --protect 2, not from --slots 3: --card 1 makes two slots and --protect 2
  // adds the third.
  ASSERT_EQ(config.slots.size(), 3u);
  // Slot 0 first appeared as a filler for --card 1, so it has a mark but no image.
  EXPECT_TRUE(config.slots[0].image.empty());
  EXPECT_TRUE(config.slots[0].not_ata);
  EXPECT_EQ(config.slots[1].image, "b.img");
  EXPECT_TRUE(config.slots[1].chs);
  EXPECT_EQ(config.slots[1].cylinders, 980);
  EXPECT_EQ(config.slots[1].heads, 8);
  EXPECT_EQ(config.slots[1].sectors_per_track, 32);
  EXPECT_FALSE(config.slots[1].write_protected);
  EXPECT_TRUE(config.slots[2].write_protected);
  EXPECT_EQ(config.signature, "KOX");
  EXPECT_EQ(config.driver_name, "TavPC32");
  EXPECT_EQ(config.version_major, 3);
  EXPECT_EQ(config.version_minor, 7);
  // "0x2.12" mixes notations: a hexadecimal major number and a decimal minor number.
  EXPECT_EQ(config.interface_major, 2);
  EXPECT_EQ(config.interface_minor, 12);
  EXPECT_FALSE(config.large_offsets);
  EXPECT_TRUE(config.short_reads);
  EXPECT_TRUE(config.short_writes);
  // The failures stand in command-line order; the second has no "@N" and so starts at request 1.
  ASSERT_EQ(config.failures.size(), 2u);
  EXPECT_EQ(config.failures[0].request, KorSimRequest::write);
  EXPECT_EQ(config.failures[0].code, 0xE0000101u);
  EXPECT_EQ(config.failures[0].from, 4u);
  EXPECT_EQ(config.failures[1].request, KorSimRequest::info);
  EXPECT_EQ(config.failures[1].code, 5u);
  EXPECT_EQ(config.failures[1].from, 1u);
  EXPECT_EQ(config.model, "M");
  EXPECT_EQ(config.firmware, "F");
  EXPECT_EQ(config.serial, "S");
  EXPECT_EQ(config.log, "requests.log");
}

TEST(KorSim, CommandLineErrorsAreRefused) {
  struct Case {
    std::vector<std::string> args;
    const char* error;
  };
  // The bad values fail at different places: "256" is one above the highest slot, "2" has no dot,
  // "read=0" has the code for success, and "@0" lies below the first request. A lone "--slots" has
  // no value at all. "../x" is stored first and refused only by the final name check.
  const Case cases[] = {
      {{"--card", "0"}, "bad or missing value for --card"},
      {{"--card", "x=img"}, "bad or missing value for --card"},
      {{"--card", "0="}, "bad or missing value for --card"},
      {{"--chs", "0=1,2"}, "bad or missing value for --chs"},
      {{"--protect", "256"}, "bad or missing value for --protect"},
      {{"--fail", "read=0"}, "bad or missing value for --fail"},
      {{"--fail", "erase=1"}, "bad or missing value for --fail"},
      {{"--fail", "read=0xE0000100@0"}, "bad or missing value for --fail"},
      {{"--version", "2"}, "bad or missing value for --version"},
      {{"--slots", "-1"}, "bad or missing value for --slots"},
      {{"--slots"}, "bad or missing value for --slots"},
      {{"--device", "../x"}, "bad device name"},
      {{"--device", ".."}, "bad device name"},
      {{"--device", ""}, "bad device name"},
      {{"--bogus"}, "unknown option --bogus"},
      {{"--bogus", "1"}, "unknown option --bogus"},
  };
  for (const Case& c : cases) {
    // command_line needs strings it can point into for writing, and the cases are const.
    std::vector<std::string> args = c.args;
    std::vector<char*> argv = command_line(args);
    // A fresh configuration for each case, since a failed parse can leave earlier changes behind.
    KorSimConfig config;
    std::string error;
    EXPECT_FALSE(kor_sim_parse(int(argv.size()), argv.data(), &config, &error)) << c.args[0];
    EXPECT_EQ(error, c.error) << c.args[0];
  }
}

// The caller owns the returned descriptor; -1 means that no connection was made and nothing is
// left open.
int connect_to(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// One driver information request over a raw connection; its error code, or
// -1 when the connection failed.
long info_request(int fd) {
  uint8_t header[kKorRequestHeaderSize];
  kor_encode_request_header({kKorRequestDriverInfo, 0, kKorDriverInfoSize}, header);
  if (write(fd, header, sizeof header) != ssize_t(sizeof header)) return -1;
  uint8_t answer[kKorAnswerHeaderSize + kKorDriverInfoSize];
  size_t got = 0;
  // One read may return only part of the answer, so the loop goes on until header and driver
  // information are complete. An early end of the stream counts as a failed connection.
  while (got < sizeof answer) {
    ssize_t n = read(fd, answer + got, sizeof answer - got);
    if (n <= 0) return -1;
    got += size_t(n);
  }
  KorAnswerHeader h;
  if (!kor_decode_answer_header(answer, &h)) return -1;
  return long(h.error);
}

// Runs the real program with two clients at once, to show that dropping one connection leaves the
// other usable.
TEST(KorSimDaemon, DropsAConnectionThatBreaksTheLimitsAndServesTheOthers) {
  TempDir scratch;
  const std::string& dir = scratch.path();
  KorSimProcess sim;
  ASSERT_TRUE(sim.start(program_path("qx-kor-sim"), {"--dir", dir, "--device", "Pellix97"})) << sim.error();
  // The device was given as "Pellix97"; the socket name is in lower case.
  EXPECT_EQ(sim.socket_path(), dir + "/pellix97");
  struct stat st;
  ASSERT_EQ(stat(sim.socket_path().c_str(), &st), 0);
  // None of the permission bits for group and others may be set, which the umask around bind
  // brings about.
  EXPECT_EQ(st.st_mode & 077, 0u) << "only its user may reach the card";

  // Connected before the bad client and left idle, so it is already open when the other one is
  // dropped.
  int good = connect_to(sim.socket_path());
  int bad = connect_to(sim.socket_path());
  ASSERT_GE(good, 0);
  ASSERT_GE(bad, 0);
  uint8_t header[kKorRequestHeaderSize];
  // Announces one byte more than the limit and sends no data, so the emulator has to decide from
  // the header alone.
  kor_encode_request_header({kKorRequestWrite, kKorMaxInput + 1, 0}, header);
  ASSERT_EQ(write(bad, header, sizeof header), ssize_t(sizeof header));
  char byte;
  // A read of 0 bytes is the end of the stream; an answer would have given 1.
  EXPECT_EQ(read(bad, &byte, 1), 0) << "closed without an answer";
  EXPECT_EQ(info_request(good), 0);
  close(good);
  close(bad);

  sim.stop();
  EXPECT_FALSE(file_exists(dir + "/pellix97")) << "the socket goes with the daemon";
}

TEST(KorSimDaemon, EndsWithItsParent) {
  TempDir scratch;
  const std::string& dir = scratch.path();
  std::string socket = dir + "/pellix97";
  // The forked child stands between the test and the emulator, so that the emulator's parent can
  // end while the test goes on.
  pid_t parent = fork();
  if (parent == 0) {
    KorSimProcess* sim = new KorSimProcess;  // left running on purpose
    // _exit keeps the child from returning into the test runner and running the remaining tests a
    // second time.
    _exit(sim->start(program_path("qx-kor-sim"), {"--dir", dir, "--device", "pellix97"}) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(parent, &status, 0), parent);
  // Status 0 means that the emulator was ready and its socket existed; without this the last check
  // could pass for an emulator that never ran.
  ASSERT_EQ(WEXITSTATUS(status), 0);
  // The emulator is no child of the test, so waitpid cannot wait for it. The socket is watched
  // instead, for up to 200 * 10 ms = 2 s, longer than the one-second poll in kor_sim_serve.
  for (int i = 0; i < 200 && file_exists(socket); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(file_exists(socket));
}

}  // namespace
