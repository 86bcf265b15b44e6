#include "cardaccess/kor_transport.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "cardaccess/kor_protocol.h"
#include "runtime/user_port.h"

namespace {

constexpr char kDevicePrefix[] = "\\\\.\\";
constexpr char kDefaultDeviceDir[] = "/run/kor";

// A stream socket may take only part of the data, so the rest is sent in further rounds.
// MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would end the
// process. With size 0, data may be null.
bool send_all(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= size_t(n);
  }
  return true;
}

// Longest single wait for the driver's answer: between two of them the
// user may stop the request (ESC, or Cancel in the desktop front end, whose
// window stays alive through the poll).
constexpr int kAnswerSliceMs = 20;

uint64_t now_ms() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
}

// The stop request of this thread (kor_set_thread_stop), if it has one.
thread_local const std::atomic<bool>* t_stop = nullptr;

bool stop_asked() { return t_stop != nullptr ? t_stop->load() : break_requested(); }

// Waits until the socket has bytes, the deadline has passed or the user
// asks to stop; true for bytes.
bool wait_readable(int fd, uint64_t deadline) {
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    const int ready = poll(&p, 1, kAnswerSliceMs);
    if (ready > 0) return true;  // bytes, or the end of the connection
    if (ready < 0 && errno != EINTR) return false;
    if (stop_asked() || now_ms() >= deadline) return false;
  }
}

bool receive_all(int fd, uint8_t* data, size_t size, uint64_t deadline) {
  while (size > 0) {
    if (!wait_readable(fd, deadline)) return false;  // timed out or stopped
    ssize_t n = recv(fd, data, size, MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return false;  // closed or failed
    data += n;
    size -= size_t(n);
  }
  return true;
}

int socket_open(const char* path) {
  char socket_path[sizeof(sockaddr_un::sun_path)];
  if (!kor_socket_path(path, socket_path, int(sizeof socket_path))) return -1;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_un address;
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, socket_path, std::strlen(socket_path) + 1);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  timeval timeout{kKorAnswerTimeoutSeconds, 0};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  return fd;
}

// A connection whose framing is lost cannot carry another request: it is
// shut down, so every later request on it fails as a lost device.
uint32_t broken(int fd, uint32_t code) {
  // The descriptor stays open, so the handle's owner must still close it.
  shutdown(fd, SHUT_RDWR);
  return code;
}

uint32_t socket_request(int fd, uint32_t code, const uint8_t* input, uint32_t input_length, uint8_t* output,
                        uint32_t output_capacity, uint32_t* returned) {
  *returned = 0;
  if (fd < 0) return KOR_ERR_NO_DEVICE;
  if (input_length > kKorMaxInput || output_capacity > kKorMaxOutput) return KOR_ERR_PARAMETER;
  if (input_length > 0 && input == nullptr) return KOR_ERR_PARAMETER;
  if (output_capacity > 0 && output == nullptr) return KOR_ERR_PARAMETER;

  uint8_t header[kKorRequestHeaderSize];
  kor_encode_request_header({code, input_length, output_capacity}, header);
  if (!send_all(fd, header, sizeof header) || !send_all(fd, input, input_length)) {
    return broken(fd, KOR_ERR_NO_DEVICE);
  }

  // A request cut short by the user leaves its answer on the way: the
  // connection cannot carry another one and is shut down like a lost one.
  const uint64_t deadline = now_ms() + uint64_t(kKorAnswerTimeoutSeconds) * 1000u;
  uint8_t answer_bytes[kKorAnswerHeaderSize];
  if (!receive_all(fd, answer_bytes, sizeof answer_bytes, deadline)) return broken(fd, KOR_ERR_NO_DEVICE);
  KorAnswerHeader answer;
  if (!kor_decode_answer_header(answer_bytes, &answer)) return broken(fd, KOR_ERR_GENERAL);
  uint32_t data_length = kor_answer_data_length(answer, output_capacity);
  if (!receive_all(fd, output, data_length, deadline)) return broken(fd, KOR_ERR_NO_DEVICE);
  if (answer.error != 0) return answer.error;
  *returned = answer.returned_length;
  return 0;
}

void socket_close(int fd) {
  if (fd >= 0) close(fd);
}

const KorTransport kSocketTransport = {socket_open, socket_request, socket_close};
// Holds the address only: an installed transport must outlive its use.
const KorTransport* g_transport = &kSocketTransport;

}  // namespace

const KorTransport& kor_transport() { return *g_transport; }
void kor_set_thread_stop(const std::atomic<bool>* stop) { t_stop = stop; }
void set_kor_transport(const KorTransport* transport) { g_transport = transport ? transport : &kSocketTransport; }
const KorTransport& kor_socket_transport() { return kSocketTransport; }

bool kor_socket_path(const char* device_path, char* out, int size) {
  size_t prefix_length = sizeof kDevicePrefix - 1;
  if (device_path == nullptr || std::strncmp(device_path, kDevicePrefix, prefix_length) != 0) return false;
  const char* name = device_path + prefix_length;
  if (*name == 0 || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
  if (std::strpbrk(name, "/\\") != nullptr) return false;

  const char* dir = std::getenv("QX_KOR_DIR");
  if (dir == nullptr || *dir == 0) dir = kDefaultDeviceDir;
  // snprintf returns the length the whole path needs, so a value of size or more means it was cut.
  int length = std::snprintf(out, size_t(size), "%s/%s", dir, name);
  if (length < 0 || length >= size) return false;
  // Starts behind the folder and its slash: only the name is lowered, the folder keeps its case.
  for (char* p = out + std::strlen(dir) + 1; *p; ++p) {
    if (*p >= 'A' && *p <= 'Z') *p = char(*p - 'A' + 'a');
  }
  return true;
}
