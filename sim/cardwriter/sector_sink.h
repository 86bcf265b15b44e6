// Where the card fixture writer puts its sectors: a card of 512-byte sectors
// reached one sector at a time, so that no user of the writer needs the whole
// card in memory.
//
// Two sinks: MemorySink (a small card held in a vector, for unit tests) and
// ImageFileSink (an image file of a card, as harvest reads it; large sparse
// images are fine). A sink can be told to fail the reads of chosen sectors,
// which is how an unreadable sector is shown to a reader that goes through
// the sink (the logger emulator answering sector reads, for example).
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "cardformat/card_layout.h"

namespace cardwriter {

class SectorSink {
 public:
  virtual ~SectorSink() = default;

  // Number of sectors the sink holds; sectors 0 .. sector_count()-1 exist.
  virtual uint32_t sector_count() const = 0;

  // Reads sector n into `out` (512 bytes). False for a sector beyond the
  // end, for one in failing_reads(), or on an I/O error.
  bool read(uint32_t n, uint8_t* out);
  // Writes sector n from `in` (512 bytes). False beyond the end or on an
  // I/O error. Writes to a failing sector succeed (the damage is in reading).
  bool write(uint32_t n, const uint8_t* in);
  // Makes everything written so far durable (image files); true otherwise.
  virtual bool flush() { return true; }

  // Sectors whose reads fail from now on.
  std::set<uint32_t>& failing_reads() { return failing_reads_; }
  void fail_reads_of(uint32_t n) { failing_reads_.insert(n); }

 protected:
  virtual bool read_sector(uint32_t n, uint8_t* out) = 0;
  virtual bool write_sector(uint32_t n, const uint8_t* in) = 0;

 private:
  std::set<uint32_t> failing_reads_;
};

// A card in memory; every byte starts as `fill`.
class MemorySink : public SectorSink {
 public:
  explicit MemorySink(uint32_t sectors, uint8_t fill = 0x00);
  uint32_t sector_count() const override { return sectors_; }
  // Direct access for tests (sector n's 512 bytes).
  uint8_t* sector(uint32_t n) { return bytes_.data() + size_t(n) * kSectorSize; }
  const uint8_t* sector(uint32_t n) const { return bytes_.data() + size_t(n) * kSectorSize; }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 protected:
  bool read_sector(uint32_t n, uint8_t* out) override;
  bool write_sector(uint32_t n, const uint8_t* in) override;

 private:
  uint32_t sectors_;
  std::vector<uint8_t> bytes_;
};

// An image file of a card: sector n at byte offset n * 512. Writes to
// consecutive sectors are gathered and written in large blocks, so recording
// a whole large image costs few system calls; reads see gathered writes.
// Gathered writes reach the file at flush(), at a write that does not follow
// on, at a read of the file, and in the destructor.
class ImageFileSink : public SectorSink {
 public:
  // Creates (or truncates) the file and gives it `sectors` sectors of zero
  // bytes without writing them (a sparse file). Null with `error` set on
  // failure; a path that is no plain file (a disk, a folder, a FIFO, ...)
  // or a file that backs a loop device (cardaccess/loop_backing.h) is
  // refused without being opened.
  static std::unique_ptr<ImageFileSink> create(const std::string& path, uint32_t sectors, std::string* error);
  // Opens an existing image for reading and writing; its size in whole
  // sectors (at most 2^32 - 1) is the sector count. A block device is a
  // card reader: its whole disk is used after the checks and with the
  // messages of the card programs (cardaccess/card_disk.h); folders,
  // character devices, FIFOs and sockets are refused without being opened,
  // a file that backs a loop device before it is changed.
  static std::unique_ptr<ImageFileSink> open(const std::string& path, std::string* error);

  ~ImageFileSink() override;
  ImageFileSink(const ImageFileSink&) = delete;
  ImageFileSink& operator=(const ImageFileSink&) = delete;

  uint32_t sector_count() const override { return sectors_; }
  bool flush() override;

 protected:
  bool read_sector(uint32_t n, uint8_t* out) override;
  bool write_sector(uint32_t n, const uint8_t* in) override;

 private:
  ImageFileSink(int fd, uint32_t sectors);
  bool write_gathered();

  int fd_;
  uint32_t sectors_;
  // Gathered writes: sectors first_ .. first_ + count_ - 1.
  std::vector<uint8_t> gathered_;
  uint32_t first_ = 0;
  uint32_t count_ = 0;
};

}  // namespace cardwriter
