#include "recordfile/stream_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cardformat/record_format.h"
#include "recordfile/byte_source_fake.h"
#include "recordfile/line_index.h"
#include "recordfile/record_file_testing.h"

namespace recordfile {
namespace {

struct Line {
  std::string bytes;
  uint64_t record;
  uint32_t offset;
  uint64_t session;
  bool session_start;
  bool operator==(const Line&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Line& l) {
  return os << "{\"" << l.bytes << "\", " << l.record << ", " << l.offset << ", " << l.session << ", "
            << l.session_start << "}";
}

std::vector<Line> lines_of(const RecordIndex& index) {
  std::vector<Line> out;
  StreamReader reader(index);
  StreamLine line;
  while (reader.next(&line)) out.push_back({line.bytes, line.record, line.offset, line.session, line.session_start});
  return out;
}

// The card records begin at index position 3 (after start, options, comment).
TEST(StreamReader, CutsTheJoinedDataAtLineEnds) {
  const std::string file = binary_file({
      {kRecordCtrl, std::string(1, char(kCtrlInit))},  // 3
      {kRecordCtrl, ctrl_start(0x23)},                 // 4
      {kRecordData, "a,1\r\nb,"},                      // 5
      {kRecordData, "2\r"},                            // 6: CR at the end ...
      {kRecordCtrl, ctrl_error(4)},                    // 7: (a CTRL error in between)
      {kRecordData, "\nc\n\nd\re"},                    // 8: ... and its LF here
      {kRecordCtrl, ctrl_start(0x24)},                 // 9: a new session ends "e"
      {kRecordData, "f\n"},                            // 10
      {kRecordData, ""},                               // 11
  });
  MemoryBytes bytes(file);
  RecordIndex index(bytes, FileKind::binary);
  index.build();
  const std::vector<Line> want = {
      {"a,1", 5, 0, 1, true}, {"b,2", 5, 5, 1, false}, {"c", 8, 1, 1, false}, {"", 8, 3, 1, false},
      {"d", 8, 4, 1, false},  {"e", 8, 6, 1, false},   {"f", 10, 0, 2, true},
  };
  EXPECT_EQ(lines_of(index), want);
}

TEST(StreamReader, LongLinesAreCutAndMarked) {
  const std::string file =
      binary_file({{kRecordData, std::string(40000, 'x')}, {kRecordData, std::string(40000, 'y') + "\nz"}});
  MemoryBytes bytes(file);
  RecordIndex index(bytes, FileKind::binary);
  index.build();
  StreamReader reader(index);
  StreamLine line;
  ASSERT_TRUE(reader.next(&line));
  EXPECT_EQ(line.bytes.size(), kMaxLineLength);
  EXPECT_TRUE(line.continued);
  ASSERT_TRUE(reader.next(&line));
  EXPECT_EQ(line.bytes, std::string(80000 - kMaxLineLength, 'y'));
  EXPECT_FALSE(line.continued);
  EXPECT_EQ(line.record, 4u);
  ASSERT_TRUE(reader.next(&line));
  EXPECT_EQ(line.bytes, "z");
  EXPECT_FALSE(reader.next(&line));
}

TEST(StreamReader, RawAndAsciiStreams) {
  MemoryBytes raw("one\r\ntwo\nthree");
  RecordIndex raw_index(raw, FileKind::raw);
  raw_index.build();
  const std::vector<Line> raw_want = {
      {"one", kNoRecord, 0, 0, false}, {"two", kNoRecord, 5, 0, false}, {"three", kNoRecord, 9, 0, false}};
  EXPECT_EQ(lines_of(raw_index), raw_want);

  MemoryBytes listing("#00000000 CTRL (start V2.3)\n#00000001 DATA a,1..b\n#00000002 DATA ,2..\n");
  RecordIndex listing_index(listing, FileKind::ascii);
  listing_index.build();
  const std::vector<Line> listing_want = {{"a,1..b", 1, 0, 1, true}, {",2..", 2, 0, 1, false}};
  EXPECT_EQ(lines_of(listing_index), listing_want);
}

TEST(LineIndex, FindsAnyLineAndTheLineOfAByte) {
  // Records "line N\nli": the stream reads "line 0", "liline 1", ...,
  // "liline 2999", "li".
  std::vector<TestRecord> records;
  for (int i = 0; i < 3000; ++i) records.push_back({kRecordData, "line " + std::to_string(i) + "\nli"});
  MemoryBytes bytes(binary_file(records));
  RecordIndex index(bytes, FileKind::binary);
  index.build();
  LineIndex lines(index);
  EXPECT_TRUE(lines.build());
  ASSERT_EQ(lines.count(), 3001u);
  StreamLine line;
  for (uint64_t n : {0u, 1u, 255u, 256u, 257u, 2999u, 3000u}) {
    ASSERT_TRUE(lines.line(n, &line)) << n;
    EXPECT_EQ(line.number, n);
    const std::string want = n == 0 ? "line 0" : n == 3000 ? "li" : "liline " + std::to_string(n);
    EXPECT_EQ(line.bytes, want);
  }
  EXPECT_FALSE(lines.line(3001, &line));
  std::vector<StreamLine> some;
  ASSERT_TRUE(lines.lines(2998, 10, &some));
  EXPECT_EQ(some.size(), 3u);
  // Record 3 + 700 is "line 700\nli": its bytes up to the LF (byte 8) lie
  // in line 700, its "li" (byte 9) begins line 701.
  EXPECT_EQ(lines.line_at(3 + 700, 2), 700u);
  EXPECT_EQ(lines.line_at(3 + 700, 8), 700u);
  EXPECT_EQ(lines.line_at(3 + 700, 9), 701u);
}

}  // namespace
}  // namespace recordfile
