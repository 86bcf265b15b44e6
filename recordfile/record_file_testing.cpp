/*
 * Builds records field by field in the layout the index reads, and whole files as a run of them
 * whose counters equal their positions.
 */
#include "recordfile/record_file_testing.h"

#include "cardformat/little_endian.h"
#include "cardformat/record_crc.h"
#include "cardformat/record_format.h"

namespace recordfile {

std::string binary_record(uint32_t counter, uint16_t type, const std::string& data, bool good_crc) {
  std::string r(10 + data.size(), '\0');
  auto* p = reinterpret_cast<uint8_t*>(r.data());
  put_u32(p, counter);
  // The field has 16 bits, so data must be at most 65535 bytes.
  put_u16(p + 6, uint16_t(data.size()));
  put_u16(p + 8, type);
  r.replace(10, data.size(), data);
  // Needs length, type and data in place: it covers the 4 bytes from offset 6 and the data.
  uint16_t crc = record_crc_update(kRecordCrcStart, p + 6, data.size() + 4);
  // Flipping a non-zero pattern gives a value that never equals the right CRC.
  if (!good_crc) crc ^= 0x5A5A;
  put_u16(p + 4, crc);
  return r;
}

std::string binary_file(const std::vector<TestRecord>& records, const std::string& options,
                        const std::string& comment) {
  uint32_t n = 0;
  std::string file = binary_record(n++, kFileRecordStart, "");
  file += binary_record(n++, kFileRecordOptions, options);
  file += binary_record(n++, kFileRecordComment, comment);
  for (const TestRecord& r : records) file += binary_record(n++, r.type, r.data);
  file += binary_record(n++, kFileRecordEnd, "");
  return file;
}

}  // namespace recordfile
