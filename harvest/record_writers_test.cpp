/*
 * Compares the ascii writer with a plain byte-by-byte model of the listing. Each case fills the
 * shared record buffer, writes one line to a temporary file, closes the stream and then checks the
 * file's content, the returned size and the increased counter.
 */
#include "harvest/record_writers.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <string>

#include "cardformat/record_format.h"
#include "harvest/record_buffer.h"
#include "tests/support/temp_dir.h"

namespace {

std::string listing_of(const uint8_t* bytes, size_t count) {
  std::string shown;
  for (size_t i = 0; i < count; ++i) shown += (bytes[i] < 0x20 || bytes[i] == 0x7F) ? '.' : char(bytes[i]);
  return shown;
}

// Every byte value, in records of every length that the sixteen-byte steps
// and their tail can meet, at several offsets into the data.
TEST(AsciiRecord, EveryByteValueAtEveryLength) {
  TempDir dir;
  const std::string path = dir.path() + "/listing.txt";
  RecordBuffer& record = record_buffer();
  for (size_t length : {0u, 1u, 15u, 16u, 17u, 31u, 32u, 33u, 255u, 256u, 500u, 65535u}) {
    // The starts move the special bytes about: from 7 the first printable byte, 0x20, is at index
    // 25, inside the second sixteen; from 0x7A the 0x7F is at index 5; from 0xF9 the values wrap
    // to 0x00 at index 7.
    for (unsigned start : {0u, 7u, 0x7Au, 0xF9u}) {
      record.counter = 42;
      record.type = kRecordData;
      record.length = uint16_t(length);
      for (size_t i = 0; i < length; ++i) record.data[i] = uint8_t(start + i);
      OutputStream* file = output_stream_open(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
      ASSERT_NE(file, nullptr);
      const size_t written = write_ascii_record(file);
      ASSERT_TRUE(output_close(file));
      const std::string want = "#00000042 DATA " + listing_of(record.data, length) + "\n";
      EXPECT_EQ(read_file(path), want) << "length " << length << " start " << start;
      EXPECT_EQ(written, want.size());
      EXPECT_EQ(record.counter, 43u);
    }
  }
}

}  // namespace
