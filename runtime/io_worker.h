// The program's background I/O thread: it reads or writes blocks of files
// in the order they were handed over, so that the kernel's copying of file
// data overlaps the program's own work. Its users (the read-ahead of an
// image file and a large output file, say) share the one thread: a single
// thread that is kept busy stays scheduled, where two half-idle ones would
// wait to be woken more often.
//
// Why a thread at all: a reading copies a whole card image in and a record
// file of about its size out, and the kernel's copying of those bytes takes
// about as long as taking the records apart; on one thread the two would
// add up. Everything else stays on the operation's own thread.
//
// What keeps it safe in a program that runs operation after operation in
// one process (the desktop front end):
//   - the worker only moves bytes: it calls pread/pwrite with the
//     descriptor and buffer of a request and touches no other state, so it
//     never meets the card code's process-wide state, the log or the user
//     port; a failure is reported by the request's owner after io_wait();
//   - it lives only while a user holds it: the card image and a large
//     output file acquire it when they first need it and release it when
//     they are closed, and every operation closes both on every way out
//     (OperationScope), so between two operations no thread runs and no
//     request is outstanding;
//   - an owner waits for its requests before it reuses or frees their bytes
//     or closes their descriptor, and the last release finishes every
//     request handed over before the thread ends;
//   - every signal stays blocked in the worker, so handlers run on the
//     thread that the program expects.
//
// The caller owns every request and its bytes. Between io_submit() and the
// io_wait() that sees it done, neither may be touched. All users are on one
// thread of the program.
//
// Handing over and waiting spin for a short while before they sleep: a
// block is done within a millisecond or so, and waking a sleeping thread
// can cost more than that on a virtual machine.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

struct IoRequest {
  int fd = -1;
  bool write = false;  // pwrite, else pread
  uint8_t* bytes = nullptr;
  size_t count = 0;
  off_t offset = 0;  // negative: at the descriptor's position (a pipe)
  // Set by the worker: bytes moved (all of `count`, or fewer at the end of
  // a file that is read, or on a failure) and the errno of a failure.
  size_t done = 0;
  int error = 0;
  std::atomic<int> state{0};  // 0 idle or done, 1 handed over
};

struct IoWorker;

// The worker, started by the first user; nullptr when no thread can be had
// or the process may run on one processor only (the caller then does its
// reads and writes itself). Each acquire is matched by a release.
IoWorker* io_worker_acquire();

// Hands `request` over. Waits while the worker holds kIoQueueDepth
// requests already.
constexpr int kIoQueueDepth = 8;
void io_submit(IoWorker* worker, IoRequest* request);

// Waits until a submitted request is done; returns at once for one that
// was never submitted. Once it returns, the worker no longer touches the
// request: its owner may free it.
void io_wait(IoRequest* request);

// Ends a use. The last release finishes every request handed over and ends
// the thread.
void io_worker_release(IoWorker* worker);

// Reads or writes the whole request at once, here: what the worker does
// with each request. Retries interrupted and partial transfers; a read
// stops early only at the end of the file.
void io_perform(IoRequest* request);
