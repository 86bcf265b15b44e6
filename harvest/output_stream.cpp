#include "harvest/output_stream.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "runtime/io_worker.h"

namespace {

// Large blocks keep the system calls and hand-overs few; while one fills,
// the others are being written, enough of them that a writer slowed for a
// moment does not hold up the caller. Together they stay well below the
// reading's memory budget.
constexpr size_t kBlockSize = size_t(1) << 20;
constexpr int kBlocks = 4;
static_assert(kOutputReserveMax <= kBlockSize);

struct Block {
  uint8_t* bytes = nullptr;
  size_t used = 0;
  bool pending = false;  // handed to the worker
  IoRequest request;
};

}  // namespace

struct OutputStream {
  int fd = -1;
  bool positioned = false;     // a regular file: written at offsets
  IoWorker* worker = nullptr;  // the background writer of a regular file
  bool asked_worker = false;
  bool failed = false;
  int error = 0;     // the errno of the first failure
  off_t offset = 0;  // where the current block's bytes go in the file
  int current = 0;
  Block blocks[kBlocks];
  uint8_t* memory = nullptr;
};

namespace {

bool incomplete(const IoRequest& request) { return request.error != 0 || request.done != request.count; }

// The first failure sticks, with its reason.
void fail(OutputStream* out, int error) {
  if (out->failed) return;
  out->failed = true;
  out->error = error != 0 ? error : EIO;
}

// Waits for the background write of `block` and takes its result.
void finish(OutputStream* out, Block* block) {
  if (!block->pending) return;
  io_wait(&block->request);
  block->pending = false;
  if (incomplete(block->request)) fail(out, block->request.error);
}

// Sends the current block on its way and makes the next one current, once
// its earlier write has finished.
void hand_off(OutputStream* out) {
  Block* block = &out->blocks[out->current];
  if (block->used > 0 && !out->failed) {
    IoRequest& request = block->request;
    request.fd = out->fd;
    request.write = true;
    request.bytes = block->bytes;
    request.count = block->used;
    request.offset = out->positioned ? out->offset : -1;
    if (out->worker != nullptr) {
      io_submit(out->worker, &request);
      block->pending = true;
    } else {
      io_perform(&request);
      if (incomplete(request)) fail(out, request.error);
    }
    out->offset += off_t(block->used);
  }
  block->used = 0;
  out->current = (out->current + 1) % kBlocks;
  finish(out, &out->blocks[out->current]);
  out->blocks[out->current].used = 0;
}

}  // namespace

OutputStream* output_stream_open(int fd) {
  OutputStream* out = new (std::nothrow) OutputStream;
  uint8_t* memory = static_cast<uint8_t*>(aligned_alloc(4096, kBlockSize * kBlocks));
  if (out == nullptr || memory == nullptr) {
    delete out;
    free(memory);
    close(fd);
    return nullptr;
  }
  out->fd = fd;
  out->memory = memory;
  for (int i = 0; i < kBlocks; ++i) out->blocks[i].bytes = memory + size_t(i) * kBlockSize;
  struct stat st;
  out->positioned = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  return out;
}

uint8_t* output_reserve(OutputStream* out, size_t count) {
  if (out->failed) return nullptr;
  if (kBlockSize - out->blocks[out->current].used < count) {
    // The worker starts with the first full block, so that small files
    // never start a thread. Without one, blocks are written here.
    if (out->positioned && !out->asked_worker) {
      out->worker = io_worker_acquire();
      out->asked_worker = true;
    }
    hand_off(out);
    if (out->failed) return nullptr;
  }
  Block& block = out->blocks[out->current];
  return block.bytes + block.used;
}

void output_commit(OutputStream* out, size_t used) { out->blocks[out->current].used += used; }

bool output_write(OutputStream* out, const void* bytes, size_t count) {
  const uint8_t* from = static_cast<const uint8_t*>(bytes);
  while (count > 0) {
    const size_t part = count < kOutputReserveMax ? count : kOutputReserveMax;
    uint8_t* to = output_reserve(out, part);
    if (to == nullptr) return false;
    memcpy(to, from, part);
    output_commit(out, part);
    from += part;
    count -= part;
  }
  return !out->failed;
}

int output_error(const OutputStream* out) { return out->error; }

bool output_close(OutputStream* out, int* error) {
  hand_off(out);
  for (Block& block : out->blocks) finish(out, &block);
  if (out->worker != nullptr) io_worker_release(out->worker);
  if (close(out->fd) != 0) fail(out, errno);
  const bool ok = !out->failed;
  if (!ok && error != nullptr) *error = out->error;
  free(out->memory);
  delete out;
  return ok;
}
