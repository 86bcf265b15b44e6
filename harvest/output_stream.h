// A write-only byte stream over a file descriptor, for output files of up
// to the card's size.
//
// Bytes are composed straight into one of a few large buffers. A full
// buffer of a regular file goes to a background writer thread
// (runtime/io_worker.h) while the next one fills, so the kernel's copying
// of the file data overlaps the reading of the card instead of adding to
// it; the thread starts with the first full buffer, so small files never
// start one. Pipes, terminals and devices are written synchronously, in
// the same large blocks. Bytes reach the file in the order they were put.
//
// The first failure sticks: output_reserve() then gives nullptr and
// output_close() false. A failure may show a buffer or two after the bytes
// it concerns, as with any buffered stream.
#pragma once

#include <cstddef>
#include <cstdint>

struct OutputStream;

// The largest count output_reserve() takes: a whole file record or listing
// line of the longest record.
constexpr size_t kOutputReserveMax = 128 * 1024;

// Takes over `fd`, open for writing and positioned at 0 (a regular file)
// or anywhere (anything else). nullptr when no memory is left; `fd` is
// closed then.
OutputStream* output_stream_open(int fd);

// Room for up to `count` bytes (at most kOutputReserveMax) at the end of the
// stream; output_commit() then adds the first `used` of them. nullptr once a
// write has failed.
uint8_t* output_reserve(OutputStream* out, size_t count);
void output_commit(OutputStream* out, size_t used);

// Puts `count` bytes of any size; false once a write has failed.
bool output_write(OutputStream* out, const void* bytes, size_t count);

// The errno of the stream's first failure (ENOSPC on a full disk), 0
// while none has happened.
int output_error(const OutputStream* out);

// Writes what is buffered, waits for every write, closes the descriptor
// and frees the stream. False when any write or the close failed; the
// errno of the first failure then goes to *error when it is given.
bool output_close(OutputStream* out, int* error = nullptr);
