// qx-link-floor-bench DEVICE SECTORS: the least CPU that a PC side of the
// logger link can spend on a sector read, measured against the same peer
// as harvest.
//
// It reads sectors 0 to SECTORS - 1 with the bare exchange and nothing
// else: SOH, a blocking read of STX, the request frame, blocking reads of
// ACK with the reply behind it. No purge, no time-outs, no key watch, no
// retries, no use of the data: four system calls a sector when each answer
// comes in one piece, where harvest's link makes eight. Against a peer
// that answers at once the two sides take turns, so this loop's share of a
// core is the floor for any client that speaks the handshake on that line.
// Prints one line:
//   sectors N wall SECONDS cpu SECONDS
// and ends with 1 on a broken reply (wrong byte, short reply, bad check
// byte or failure status), 2 on a usage or device error.
#include <fcntl.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "cardaccess/logger_frame.h"

namespace {

bool write_all(int fd, const uint8_t* bytes, size_t count) { return write(fd, bytes, count) == ssize_t(count); }

// One sector read; false when the peer's answer is not a good reply.
bool read_sector(int fd, uint8_t sequence, uint32_t sector) {
  uint8_t params[kSectorParams];
  put_sector_params(params, 0, sector);
  uint8_t request[kRequestFrameMax];
  const size_t size = put_frame(request, sizeof request, sequence, kCmdReadSector, params, sizeof params);
  uint8_t stx = 0;
  if (!write_all(fd, &kSoh, 1) || read(fd, &stx, 1) != 1 || stx != kStx) return false;
  if (!write_all(fd, request, size)) return false;
  // ACK and the reply frame behind it, in as few reads as the bytes
  // arrive in (the peer sends them together).
  uint8_t answer[1 + kReplyFrameMax];
  const uint8_t* reply = answer + 1;
  size_t received = 0;
  while (received < 1 || !frame_complete(reply, received - 1)) {
    const ssize_t n = read(fd, answer + received, sizeof answer - received);
    if (n <= 0) return false;
    received += size_t(n);
    if (answer[0] != kAck || (received == sizeof answer && !frame_complete(reply, received - 1))) return false;
  }
  const size_t frame = received - 1;
  return frame == kFrameHeader + kSectorSize + 1 && frame_xor(reply, frame) == 0 &&
         (reply[3] == kStatusOk || reply[3] == kStatusOkToo);
}

double cpu_seconds() {
  struct rusage usage = {};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || std::atoi(argv[2]) <= 0) {
    std::fprintf(stderr, "usage: qx-link-floor-bench DEVICE SECTORS\n");
    return 2;
  }
  const int fd = open(argv[1], O_RDWR | O_NOCTTY);
  struct termios settings = {};
  if (fd < 0 || tcgetattr(fd, &settings) != 0) {
    std::perror(argv[1]);
    return 2;
  }
  // Raw bytes; a read blocks until at least one byte is there.
  cfmakeraw(&settings);
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  if (tcsetattr(fd, TCSANOW, &settings) != 0) {
    std::perror(argv[1]);
    return 2;
  }
  const uint32_t sectors = uint32_t(std::atoi(argv[2]));
  const double cpu_before = cpu_seconds();
  const auto start = std::chrono::steady_clock::now();
  for (uint32_t sector = 0; sector < sectors; ++sector) {
    if (!read_sector(fd, uint8_t(sector + 1), sector)) {
      std::fprintf(stderr, "qx-link-floor-bench: no good reply to the read of sector %u\n", sector);
      return 1;
    }
  }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("sectors %u wall %.3f cpu %.3f\n", sectors, wall, cpu_seconds() - cpu_before);
  close(fd);
  return 0;
}
