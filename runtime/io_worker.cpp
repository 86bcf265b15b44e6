#include "runtime/io_worker.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <new>

#ifdef __x86_64__
#include <immintrin.h>
#endif

namespace {

// How long a wait polls before it sleeps: longer than the usual gap
// between two blocks of a fast stream, so that neither thread sleeps while
// data flow. Waking a sleeping thread takes a few microseconds on a quiet
// machine but can take hundreds on a virtual one, more than a block takes.
constexpr auto kPollTime = std::chrono::microseconds(1000);

inline void relax() {
#ifdef __x86_64__
  _mm_pause();
#endif
}

// Polls `ready` for kPollTime; true as soon as it holds.
template <typename Ready>
bool poll_for(Ready ready) {
  const auto until = std::chrono::steady_clock::now() + kPollTime;
  do {
    for (int i = 0; i < 64; ++i) {
      if (ready()) return true;
      relax();
    }
  } while (std::chrono::steady_clock::now() < until);
  return false;
}

// Waits until `value` differs from `old`.
template <typename T>
void wait_while_equal(const std::atomic<T>& value, T old) {
  if (poll_for([&] { return value.load(std::memory_order_acquire) != old; })) return;
  while (value.load(std::memory_order_acquire) == old) value.wait(old, std::memory_order_acquire);
}

}  // namespace

struct IoWorker {
  pthread_t thread{};
  IoRequest* queue[kIoQueueDepth] = {};
  // Requests handed over and requests taken by the worker, counted since
  // the start; the queue holds those between the two.
  std::atomic<uint32_t> submitted{0};
  std::atomic<uint32_t> taken{0};
  // Requests done, counted since the start. A waiter sleeps on this count,
  // not on its request: the request's owner may free it as soon as it is
  // marked done, so the worker must not touch it after that, not even to
  // wake the waiter.
  std::atomic<uint32_t> completed{0};
};

namespace {

void* run_worker(void* arg) {
  IoWorker* worker = static_cast<IoWorker*>(arg);
  uint32_t next = 0;
  for (;;) {
    wait_while_equal(worker->submitted, next);
    IoRequest* request = worker->queue[next % kIoQueueDepth];
    next += 1;
    worker->taken.store(next, std::memory_order_release);
    worker->taken.notify_one();
    if (request == nullptr) return nullptr;  // the stop mark
    io_perform(request);
    request->state.store(0, std::memory_order_release);
    worker->completed.fetch_add(1, std::memory_order_release);
    worker->completed.notify_all();
  }
}

void enqueue(IoWorker* worker, IoRequest* request) {
  const uint32_t at = worker->submitted.load(std::memory_order_relaxed);
  for (uint32_t taken; at - (taken = worker->taken.load(std::memory_order_acquire)) >= kIoQueueDepth;) {
    wait_while_equal(worker->taken, taken);
  }
  worker->queue[at % kIoQueueDepth] = request;
  worker->submitted.store(at + 1, std::memory_order_release);
  worker->submitted.notify_one();
}

}  // namespace

void io_perform(IoRequest* request) {
  uint8_t* bytes = request->bytes;
  size_t left = request->count;
  off_t offset = request->offset;
  request->done = 0;
  request->error = 0;
  while (left > 0) {
    ssize_t n;
    if (request->offset < 0) {
      n = request->write ? write(request->fd, bytes, left) : read(request->fd, bytes, left);
    } else {
      n = request->write ? pwrite(request->fd, bytes, left, offset) : pread(request->fd, bytes, left, offset);
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      request->error = errno;
      return;
    }
    if (n == 0) {
      // End of the file for a read; a write that moves nothing would not
      // move anything when repeated either.
      if (request->write) request->error = EIO;
      return;
    }
    bytes += n;
    left -= size_t(n);
    offset += n;
    request->done += size_t(n);
  }
}

namespace {

IoWorker* g_worker = nullptr;
int g_users = 0;

// True when this process may run on more than one processor. On one, a
// second thread only takes turns with the first, and its polling takes
// time from it.
bool several_processors() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return true;
  return CPU_COUNT(&set) > 1;
}

IoWorker* start_worker() {
  if (!several_processors()) return nullptr;
  IoWorker* worker = new (std::nothrow) IoWorker;
  if (worker == nullptr) return nullptr;
  // Signals go to the caller's thread: the worker starts with all of them
  // blocked (its mask is inherited), so that handlers such as the console's
  // terminal restore run where the program expects them. A file too large
  // for its limit then gives the worker's write a failure, not the process
  // an end.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  const bool started = pthread_create(&worker->thread, nullptr, run_worker, worker) == 0;
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  if (!started) {
    delete worker;
    return nullptr;
  }
  return worker;
}

}  // namespace

IoWorker* io_worker_acquire() {
  if (g_worker == nullptr) g_worker = start_worker();
  if (g_worker != nullptr) g_users += 1;
  return g_worker;
}

void io_submit(IoWorker* worker, IoRequest* request) {
  request->state.store(1, std::memory_order_relaxed);
  enqueue(worker, request);
}

void io_wait(IoRequest* request) {
  const auto done = [request] { return request->state.load(std::memory_order_acquire) == 0; };
  if (done() || poll_for(done)) return;
  // A request still handed over belongs to the one worker, which holds it
  // until its last release.
  std::atomic<uint32_t>& completed = g_worker->completed;
  for (;;) {
    const uint32_t seen = completed.load(std::memory_order_acquire);
    if (done()) return;
    completed.wait(seen, std::memory_order_acquire);
  }
}

void io_worker_release(IoWorker* worker) {
  if (worker == nullptr || worker != g_worker || --g_users > 0) return;
  enqueue(worker, nullptr);
  pthread_join(worker->thread, nullptr);
  delete worker;
  g_worker = nullptr;
}
