/*
 * Answers driver requests on a local stream socket, in one thread around a poll loop.
 * kor_sim_serve prepares the signals and the listener, then passes each readable connection to
 * serve_one, which reads a whole request, lets kor_sim_answer work it out and sends the answer
 * back. The connections share one input and one output buffer, which works because a request is
 * finished before the next begins. Signals only set g_stop; the loop and the transfer retries look
 * at it, so the socket is removed on the normal way out.
 */
#include "sim/kordriver/kor_sim_server.h"

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cardaccess/kor_protocol.h"

namespace {

// Never set back, so after a signal the process cannot serve again.
volatile sig_atomic_t g_stop = 0;

void on_signal(int) { g_stop = 1; }

// A stream may deliver a request in pieces. False covers a closed peer, an error and the receive
// time-out; a size of 0 succeeds at once.
bool receive_all(int fd, uint8_t* data, size_t size) {
  while (size > 0) {
    ssize_t n = recv(fd, data, size, 0);
    if (n < 0 && errno == EINTR && !g_stop) continue;
    if (n <= 0) return false;
    data += n;
    size -= size_t(n);
  }
  return true;
}

bool send_all(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR && !g_stop) continue;
    if (n <= 0) return false;
    data += n;
    size -= size_t(n);
  }
  return true;
}

// One request and its answer; false when the connection is to be dropped
// (closed by the peer, or framing that breaks the limits).
bool serve_one(KorSim* sim, int fd, std::vector<uint8_t>& input, std::vector<uint8_t>& output) {
  uint8_t header_bytes[kKorRequestHeaderSize];
  if (!receive_all(fd, header_bytes, sizeof header_bytes)) return false;
  KorRequestHeader header;
  // This check has to come before the next receive, which writes input_length bytes into a buffer
  // of kKorMaxInput.
  if (!kor_decode_request_header(header_bytes, &header)) {
    std::fprintf(stderr, "qx-kor-sim: dropping a connection with a malformed request\n");
    return false;
  }
  if (!receive_all(fd, input.data(), header.input_length)) return false;
  uint32_t returned = 0;
  // A driver error is an ordinary answer, and the connection stays open.
  uint32_t error = kor_sim_answer(sim, header.code, input.data(), header.input_length, output.data(),
                                  header.output_capacity, &returned);
  KorAnswerHeader answer{error, returned};
  uint8_t answer_bytes[kKorAnswerHeaderSize];
  kor_encode_answer_header(answer, answer_bytes);
  return send_all(fd, answer_bytes, sizeof answer_bytes) &&
         send_all(fd, output.data(), kor_answer_data_length(answer, header.output_capacity));
}

}  // namespace

std::string kor_sim_socket_path(const KorSimConfig& config) {
  std::string dir = config.dir;
  if (dir.empty()) {
    const char* env = std::getenv("QX_KOR_DIR");
    // An empty variable counts as unset.
    dir = env && *env ? env : "/run/kor";
  }
  std::string name = config.device;
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return dir + "/" + name;
}

int kor_sim_serve(KorSim* sim) {
  pid_t parent = getppid();
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = on_signal;
  // Without SA_RESTART a signal interrupts a waiting recv or send, so g_stop is noticed.
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);
  if (getppid() != parent) return 0;  // the parent ended before the death signal was set

  std::string path = kor_sim_socket_path(sim->config);
  sockaddr_un address;
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  // A length equal to the array is refused too, as the terminating zero needs a place.
  if (path.size() >= sizeof address.sun_path) {
    std::fprintf(stderr, "qx-kor-sim: socket path too long: %s\n", path.c_str());
    return 2;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);

  int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  struct stat st;
  // bind fails on an existing path. Only a socket is removed; any other kind of file stays and
  // makes bind fail.
  if (lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) unlink(path.c_str());  // a stale socket
  // The mask takes effect when bind creates the socket file.
  mode_t old_mask = umask(077);
  bool bound = listener >= 0 && bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  umask(old_mask);
  if (!bound || listen(listener, 8) != 0) {
    std::fprintf(stderr, "qx-kor-sim: cannot listen on %s: %s\n", path.c_str(), std::strerror(errno));
    if (listener >= 0) close(listener);
    return 2;
  }
  std::printf("ready %s\n", path.c_str());
  // Standard output to a pipe is buffered, so without the flush a waiting starter would not see
  // the line.
  std::fflush(stdout);

  std::vector<uint8_t> input(kKorMaxInput), output(kKorMaxOutput);
  std::vector<pollfd> fds{{listener, POLLIN, 0}};
  while (!g_stop) {
    // A signal arriving just before poll is noticed after a second at the latest.
    int n = poll(fds.data(), fds.size(), 1000);
    if (n < 0 && errno != EINTR) break;
    if (n <= 0) continue;
    // Going backwards, an erase moves only entries already handled. Entry 0 is the listener.
    for (size_t i = fds.size(); i-- > 1;) {
      if (fds[i].revents == 0) continue;
      if (!(fds[i].revents & POLLIN) || !serve_one(sim, fds[i].fd, input, output)) {
        close(fds[i].fd);
        fds.erase(fds.begin() + long(i));
      }
    }
    if (fds[0].revents & POLLIN) {
      int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (client >= 0) {
        // A client that stops in the middle of a request must not stall the others.
        timeval timeout{5, 0};
        setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        fds.push_back({client, POLLIN, 0});
      }
    }
  }
  for (size_t i = 1; i < fds.size(); ++i) close(fds[i].fd);
  close(listener);
  unlink(path.c_str());
  return 0;
}
