// The device socket transport: where a device name leads, and how it copes
// with a driver whose answers break the framing or its limits.
#include "cardaccess/kor_transport.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "cardaccess/card_access.h"
#include "cardaccess/kor_protocol.h"
#include "runtime/user_port.h"

namespace {

// Each row pairs a device path with the socket path expected under QX_KOR_DIR, or nullptr where
// the name must be refused. The variable belongs to the whole process, so the test removes it
// before it checks the default folder.
TEST(KorSocketPath, DeviceNamesStayInsideTheDeviceFolderInLowerCase) {
  setenv("QX_KOR_DIR", "/tmp/kor", 1);
  struct Case {
    const char* device;
    const char* path;  // nullptr: refused
  };
  const Case cases[] = {
      {"\\\\.\\Pellix97", "/tmp/kor/pellix97"},
      {"\\\\.\\pellixUSB", "/tmp/kor/pellixusb"},
      {"\\\\.\\FlexDisk Win95", "/tmp/kor/flexdisk win95"},
      {"pellix97", nullptr},
      {"\\\\.\\", nullptr},
      {"\\\\.\\.", nullptr},
      {"\\\\.\\..", nullptr},
      {"\\\\.\\../etc/passwd", nullptr},
      {"\\\\.\\a\\b", nullptr},
      {"\\\\.\\a/b", nullptr},
  };
  for (const Case& c : cases) {
    char path[108] = "unchanged";
    bool ok = kor_socket_path(c.device, path, sizeof path);
    EXPECT_EQ(ok, c.path != nullptr) << c.device;
    if (ok && c.path) {
      EXPECT_STREQ(path, c.path);
    }
  }
  // "/tmp/kor/pellix97" has 17 characters and needs 18 bytes with its terminator, so 16 bytes are
  // too few and the call must refuse instead of returning a cut path.
  char small[16];
  EXPECT_FALSE(kor_socket_path("\\\\.\\pellix97", small, sizeof small)) << "a path that does not fit";
  unsetenv("QX_KOR_DIR");
  char path[108];
  ASSERT_TRUE(kor_socket_path("\\\\.\\Pellix97", path, sizeof path));
  EXPECT_STREQ(path, "/run/kor/pellix97");
}

// A driver on the other end of a socket pair: reads each request whole and
// sends the next scripted answer bytes (or closes when they run out).
class ScriptedDriver {
 public:
  // The thread starts last, once both descriptors are set, because run() uses peer_ at once.
  explicit ScriptedDriver(std::vector<std::vector<uint8_t>> answers) : answers_(std::move(answers)) {
    int fds[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    client_ = fds[0];
    peer_ = fds[1];
    thread_ = std::thread([this] { run(); });
  }
  // Shutting down the client end first makes a read that still blocks in run() return 0, so the
  // join can finish. The descriptors are closed only after the join, when the thread no longer
  // uses them. The tests therefore leave client() open.
  ~ScriptedDriver() {
    shutdown(client_, SHUT_RDWR);
    thread_.join();
    close(client_);
    close(peer_);
  }
  int client() const { return client_; }
  // There is no lock: run() appends on its own thread. Read the list only after the answer to the
  // last request has arrived, since a header is stored before its answer is written.
  const std::vector<KorRequestHeader>& requests() const { return requests_; }

 private:
  // A stream may hand over a request in pieces, so this loops until `size` bytes are in. False
  // means the connection ended or failed first; a size of 0 succeeds without reading.
  bool read_exactly(uint8_t* data, size_t size) {
    while (size > 0) {
      ssize_t n = read(peer_, data, size);
      if (n <= 0) return false;
      data += n;
      size -= size_t(n);
    }
    return true;
  }
  void run() {
    for (const std::vector<uint8_t>& answer : answers_) {
      uint8_t header[kKorRequestHeaderSize];
      if (!read_exactly(header, sizeof header)) return;
      KorRequestHeader request;
      EXPECT_TRUE(kor_decode_request_header(header, &request));
      requests_.push_back(request);
      std::vector<uint8_t> input(request.input_length);
      if (!read_exactly(input.data(), input.size())) return;
      if (write(peer_, answer.data(), answer.size()) != ssize_t(answer.size())) return;
    }
    // Ending the stream after the last answer lets a client that still waits for bytes fail at
    // once as disconnected instead of waiting out its 10 s deadline.
    shutdown(peer_, SHUT_RDWR);
  }

  std::vector<std::vector<uint8_t>> answers_;
  std::vector<KorRequestHeader> requests_;
  int client_ = -1, peer_ = -1;
  std::thread thread_;
};

// `returned` and `data_bytes` are independent, so a script can announce a length it does not send:
// answer(0, 512, 100) promises 512 bytes and carries 100. The magic is written again after the
// encoder to allow a wrong one.
std::vector<uint8_t> answer(uint32_t error, uint32_t returned, size_t data_bytes, uint32_t magic = kKorAnswerMagic) {
  std::vector<uint8_t> bytes(kKorAnswerHeaderSize + data_bytes, 0xAB);
  kor_encode_answer_header({error, returned}, bytes.data());
  put_u32(bytes.data(), magic);
  return bytes;
}

// The 32 input bytes stay zero because ScriptedDriver checks only the framing header and discards
// the input.
uint32_t read_request(int fd, uint8_t* output, uint32_t capacity, uint32_t* returned) {
  uint8_t input[kKorReadRequestSize] = {};
  return kor_socket_transport().request(fd, kKorRequestRead, input, sizeof input, output, capacity, returned);
}

TEST(KorSocketTransport, NeverStoresMoreThanTheCapacityAndKeepsTheFraming) {
  // The driver claims 1024 bytes for a 512-byte read; by the framing only 512
  // follow, and the next request on the connection still works.
  ScriptedDriver driver({answer(0, 1024, 512), answer(0, 512, 512)});
  // The 88 bytes beyond the capacity keep 0x11 unless the transport writes too far; received data
  // is 0xAB, so index 511 and index 512 show the exact border.
  std::vector<uint8_t> output(600, 0x11);
  uint32_t returned = 0;
  EXPECT_EQ(read_request(driver.client(), output.data(), 512, &returned), 0u);
  EXPECT_EQ(returned, 1024u);  // the caller sees the excess in the length only
  EXPECT_EQ(output[511], 0xAB);
  EXPECT_EQ(output[512], 0x11);
  EXPECT_EQ(read_request(driver.client(), output.data(), 512, &returned), 0u);
  EXPECT_EQ(returned, 512u);
}

TEST(KorSocketTransport, AnErrorAnswerCarriesNoData) {
  ScriptedDriver driver({answer(KOR_ERR_BAD_SECTOR, 512, 0), answer(0, 512, 512)});
  std::vector<uint8_t> output(512, 0x11);
  // A start value other than 0 proves that the failed request itself resets the length.
  uint32_t returned = 99;
  EXPECT_EQ(read_request(driver.client(), output.data(), 512, &returned), KOR_ERR_BAD_SECTOR);
  EXPECT_EQ(returned, 0u);
  EXPECT_EQ(output[0], 0x11);
  EXPECT_EQ(read_request(driver.client(), output.data(), 512, &returned), 0u);
  ASSERT_EQ(driver.requests().size(), 2u);
  EXPECT_EQ(driver.requests()[1].code, kKorRequestRead);
  EXPECT_EQ(driver.requests()[1].input_length, kKorReadRequestSize);
  EXPECT_EQ(driver.requests()[1].output_capacity, 512u);
}

TEST(KorSocketTransport, LostFramingOrConnectionFailsThisAndEveryLaterRequest) {
  struct Case {
    std::vector<uint8_t> first_answer;
    uint32_t first_result;
  };
  const Case cases[] = {
      {answer(0, 512, 512, 0x12345678), KOR_ERR_GENERAL},  // not an answer
      {answer(0, 512, 100), KOR_ERR_NO_DEVICE},            // closed in the middle of the data
      {{0x4B, 0x4F}, KOR_ERR_NO_DEVICE},                   // closed in the middle of the header
  };
  for (const Case& c : cases) {
    // Each case needs a new connection, since the transport shuts its end down after the first
    // failure. That shutdown is also why the second request fails in sending, whatever the first
    // error was.
    ScriptedDriver driver({c.first_answer});
    uint8_t output[512];
    uint32_t returned = 99;
    EXPECT_EQ(read_request(driver.client(), output, sizeof output, &returned), c.first_result);
    EXPECT_EQ(returned, 0u);
    EXPECT_EQ(read_request(driver.client(), output, sizeof output, &returned), KOR_ERR_NO_DEVICE);
  }
}

TEST(KorSocketTransport, RefusesRequestsBeyondTheLimitsWithoutSendingThem) {
  // One answer is enough: the two refused requests must not reach the driver, and the count of 1
  // at the end confirms it.
  ScriptedDriver driver({answer(0, 0, 0)});
  std::vector<uint8_t> big(kKorMaxInput + 1);
  std::vector<uint8_t> out(kKorMaxOutput + 1);
  uint32_t returned = 0;
  const KorTransport& t = kor_socket_transport();
  EXPECT_EQ(t.request(driver.client(), kKorRequestWrite, big.data(), kKorMaxInput + 1, nullptr, 0, &returned),
            KOR_ERR_PARAMETER);
  EXPECT_EQ(t.request(driver.client(), kKorRequestRead, big.data(), 32, out.data(), kKorMaxOutput + 1, &returned),
            KOR_ERR_PARAMETER);
  // Exactly kKorMaxInput, 36 + 32768 = 32804 bytes, is still accepted. A null output is allowed
  // because the capacity is 0.
  EXPECT_EQ(t.request(driver.client(), kKorRequestWrite, big.data(), kKorMaxInput, nullptr, 0, &returned), 0u);
  EXPECT_EQ(driver.requests().size(), 1u);
}

TEST(KorSocketTransport, MissingSocketCannotBeOpened) {
  setenv("QX_KOR_DIR", "/nonexistent-kor-dir", 1);
  EXPECT_EQ(kor_socket_transport().open("\\\\.\\pellix97"), -1);
  unsetenv("QX_KOR_DIR");
}

}  // namespace

// A driver that takes the request and never answers: the request waits in
// short slices and ends as soon as the user asks to stop, not after the
// answer time of 10 s; the connection is then done with.
TEST(KorSocketTransport, AnUnansweredRequestEndsAtTheUsersBreak) {
  using Clock = std::chrono::steady_clock;
  // Static, so that the lambdas below can use these variables without a capture and still convert
  // to plain function pointers.
  static Clock::time_point cancel_at;
  static int polls = 0;
  static const UserPort cancelling = {
      [](const char*) {},
      [](const char*, va_list) {},
      [](char) {},
      [](int* code) {
        ++polls;
        if (Clock::now() < cancel_at) return false;
        *code = kKeyEsc;
        return true;
      },
      [] { return false; },
      [](const char*) {},
  };
  // Nobody reads fds[1]. The 48 bytes of the request (16 header, 32 input) rest in the socket
  // buffer, so sending succeeds and the wait for the answer is what gets tested.
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  set_user_port(&cancelling);
  const Clock::time_point start = Clock::now();
  cancel_at = start + std::chrono::milliseconds(300);
  uint8_t output[512];
  uint32_t returned = 99;
  EXPECT_EQ(read_request(fds[0], output, sizeof output, &returned), KOR_ERR_NO_DEVICE);
  const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  EXPECT_GE(waited, 300);
  // Far below the 10 s answer time, so a wait that ignored the break would fail here, while a slow
  // machine still has room.
  EXPECT_LT(waited, 2000);
  // 300 ms hold about 15 slices of 20 ms; asking for only 5 tolerates late wake-ups.
  EXPECT_GE(polls, 5) << "the wait asks in slices of 20 ms";
  EXPECT_EQ(read_request(fds[0], output, sizeof output, &returned), KOR_ERR_NO_DEVICE);
  set_user_port(nullptr);
  close(fds[0]);
  close(fds[1]);
}
