// The platform seam under the PC Card driver back end: opening a driver
// device, one device request with its answer, closing.
//
// On this platform a device "\\.\<name>" is a Unix domain stream socket named
// <name> in lower case in the folder $QX_KOR_DIR (default /run/kor), served by
// the driver (or its emulator, sim/kordriver). "\\.\Pellix97" and
// "\\.\pellix97" are the same device. Opening is connecting; a missing socket
// is a device that cannot be opened. Requests travel framed as kor_protocol.h
// describes.
//
// Tests install their own transport with set_kor_transport().
#pragma once

#include <atomic>
#include <cstdint>

struct KorTransport {
  // Opens the device at `path` ("\\.\<name>"). A handle >= 0, or -1.
  int (*open)(const char* path);
  // One request. Returns 0 or the error code of the failed request; on 0,
  // *returned holds the length the driver reported and at most
  // `output_capacity` bytes of it are in `output`. The socket transport's own
  // failures: KOR_ERR_NO_DEVICE when the connection is lost (or times out),
  // KOR_ERR_GENERAL for an answer that breaks the framing (the connection is
  // then shut down), KOR_ERR_PARAMETER for a request beyond the limits.
  uint32_t (*request)(int handle, uint32_t code, const uint8_t* input, uint32_t input_length, uint8_t* output,
                      uint32_t output_capacity, uint32_t* returned);
  void (*close)(int handle);
};

// The transport in use (the socket transport unless a test installed one).
const KorTransport& kor_transport();
// nullptr restores the socket transport.
void set_kor_transport(const KorTransport* transport);
const KorTransport& kor_socket_transport();

// The socket path of device path "\\.\<name>" into `out`. False when the
// path lacks the prefix, the name is empty, ".", "..", holds a '/' or '\\'
// (it must not leave the device folder), or the result does not fit.
bool kor_socket_path(const char* device_path, char* out, int size);

// Seconds a request waits for its answer before it fails. The wait asks
// every 20 ms whether the user wants to stop (break_requested()); a request
// so stopped fails as a lost device, and the connection is shut down.
constexpr int kKorAnswerTimeoutSeconds = 10;

// For a thread of its own that probes the drivers while a window lives
// (the desktop's settings dialog): its requests' waits end once *stop is
// true, and ask nothing of the user port, which belongs to the window's
// thread. nullptr (the default of every thread): they ask the user port.
void kor_set_thread_stop(const std::atomic<bool>* stop);
