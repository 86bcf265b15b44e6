// The driver emulator: what it refuses, and its life as a daemon.
#include "sim/kordriver/kor_sim.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "cardaccess/kor_protocol.h"
#include "sim/kordriver/kor_sim_launcher.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(KorSim, WritesNeedTheGuardAndAConsistentHeader) {
  TempDir scratch;
  const std::string& dir = scratch.path();
  std::string image = dir + "/card.img";
  FILE* f = fopen(image.c_str(), "w");
  ASSERT_EQ(ftruncate(fileno(f), 64 * 512), 0);
  fclose(f);

  KorSim sim;
  sim.config.slots.resize(2);
  sim.config.slots[0].image = image;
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
    std::vector<uint8_t> request(kKorWriteHeaderSize + 512, 0x77);
    KorTransfer t = {kKorAccessMode, c.guard, c.slot, c.offset, c.byte_count};
    kor_encode_write_header(t, request.data());
    uint32_t returned = 99;
    EXPECT_EQ(kor_sim_answer(&sim, kKorRequestWrite, request.data(), uint32_t(request.size()), nullptr, 0, &returned),
              c.result)
        << "guard " << c.guard << " slot " << c.slot << " count " << c.byte_count;
    EXPECT_EQ(returned, c.result == 0 ? 512u : 0u);
  }
  kor_sim_close(&sim);
}

TEST(KorSim, CommandLineErrorsAreRefused) {
  const std::vector<std::vector<std::string>> bad = {
      {"--card", "0"},           {"--card", "x=img"},         {"--chs", "0=1,2"},
      {"--fail", "read=0"},      {"--fail", "erase=1"},        {"--fail", "read=0xE0000100@0"},
      {"--version", "2"},        {"--device", "../x"},         {"--bogus"},
      {"--slots"},
  };
  for (const auto& args : bad) {
    std::vector<std::string> all = {"qx-kor-sim"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    KorSimConfig config;
    std::string error;
    EXPECT_FALSE(kor_sim_parse(int(argv.size()), argv.data(), &config, &error)) << args[0];
  }
}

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
  while (got < sizeof answer) {
    ssize_t n = read(fd, answer + got, sizeof answer - got);
    if (n <= 0) return -1;
    got += size_t(n);
  }
  KorAnswerHeader h;
  if (!kor_decode_answer_header(answer, &h)) return -1;
  return long(h.error);
}

TEST(KorSimDaemon, DropsAConnectionThatBreaksTheLimitsAndServesTheOthers) {
  TempDir scratch;
  const std::string& dir = scratch.path();
  KorSimProcess sim;
  ASSERT_TRUE(sim.start(program_path("qx-kor-sim"), {"--dir", dir, "--device", "Pellix97"})) << sim.error();
  EXPECT_EQ(sim.socket_path(), dir + "/pellix97");
  struct stat st;
  ASSERT_EQ(stat(sim.socket_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u) << "only its user may reach the card";

  int good = connect_to(sim.socket_path());
  int bad = connect_to(sim.socket_path());
  ASSERT_GE(good, 0);
  ASSERT_GE(bad, 0);
  uint8_t header[kKorRequestHeaderSize];
  kor_encode_request_header({kKorRequestWrite, kKorMaxInput + 1, 0}, header);
  ASSERT_EQ(write(bad, header, sizeof header), ssize_t(sizeof header));
  char byte;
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
  pid_t parent = fork();
  if (parent == 0) {
    KorSimProcess* sim = new KorSimProcess;  // left running on purpose
    _exit(sim->start(program_path("qx-kor-sim"), {"--dir", dir, "--device", "pellix97"}) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(parent, &status, 0), parent);
  ASSERT_EQ(WEXITSTATUS(status), 0);
  for (int i = 0; i < 200 && file_exists(socket); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(file_exists(socket));
}

}  // namespace
