/*
 * Builds an overview of a file in memory that holds more control errors than the list takes, and
 * checks the totals, the list lengths and the printed text against what was put in.
 */
#include "recordfile/overview.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cardformat/record_format.h"
#include "recordfile/byte_source_fake.h"
#include "recordfile/record_file_testing.h"

namespace recordfile {
namespace {

TEST(Overview, HeadingsCountAllWhereTheListsStop) {
  // More CTRL errors and sessions than are listed; two damaged records.
  std::vector<TestRecord> records;
  for (size_t i = 0; i < kMaxListed + 3; ++i) {
    records.push_back({kRecordCtrl, ctrl_error(uint8_t(i))});
    if (i % 2 == 0) records.push_back({kRecordCtrl, ctrl_start(0x23)});
  }
  // Three records of 40 bytes in all come before these, so records[3] and records[6] are numbers 6
  // and 9 in the file.
  std::string file = binary_file(records);
  // The error numbers of records 6 and 9 (12 bytes each from offset 40).
  file[40 + 3 * 12 + 11] ^= 1;
  file[40 + 6 * 12 + 11] ^= 1;
  MemoryBytes bytes(file);
  RecordIndex index(bytes, FileKind::binary);
  index.build();
  Overview o;
  ASSERT_TRUE(build_overview(index, "", &o));
  // The damaged errors count too: build_overview reads control records whatever their flags, and
  // the flipped bit lies in the number, not in the code.
  EXPECT_EQ(o.error_total, kMaxListed + 3);
  EXPECT_EQ(o.errors.size(), kMaxListed);
  // One start for each even i from 0 to 100002, which makes 100004 / 2 = 50002.
  EXPECT_EQ(o.session_total, (kMaxListed + 4) / 2);
  EXPECT_EQ(o.bad_total, 2u);
  ASSERT_EQ(o.bad_records.size(), 2u);
  EXPECT_EQ(o.bad_records[0].bytes, 12u);
  const std::string text = overview_text(o);
  EXPECT_NE(text.find("\ncontrol errors: " + std::to_string(kMaxListed + 3) + "\n"), std::string::npos);
  EXPECT_NE(text.find("\nsessions: " + std::to_string(o.session_total) + "\n"), std::string::npos);
  EXPECT_NE(text.find("\ndamaged regions: 2\n  record 6 (offset 76): 12 bytes, CRC mismatch\n"), std::string::npos)
      << text.substr(text.find("damaged"), 200);
  EXPECT_NE(text.find("\n(only the first 100000 of each are listed)\n"), std::string::npos);
}

}  // namespace
}  // namespace recordfile
