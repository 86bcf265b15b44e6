/*
 * Checks that three ways to a record agree: the cursor, RecordIndex::read and the visitor that
 * runs while the index is built. Both tests use the same made file; the second one shortens it
 * under a finished index to see the cursor stop.
 */
#include "recordfile/record_cursor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cardformat/record_format.h"
#include "recordfile/byte_source_fake.h"
#include "recordfile/record_file_testing.h"

namespace recordfile {
namespace {

// Records of growing lengths, up to the longest, so that windows are
// refilled in the middle of records; and a last record cut short.
std::string mixed_file() {
  std::vector<TestRecord> records;
  // The longest of these is 399 * 163 = 65037 bytes, so the remainder never wraps. Together they
  // hold about 13 MB, enough to go through every window size.
  for (int i = 0; i < 400; ++i)
    records.push_back({kRecordData, std::string(size_t(i) * 163 % 65536, char('a' + i % 26))});
  records.push_back({kRecordData, std::string(65535, 'L')});
  const std::string whole = binary_file(records);
  return whole.substr(0, whole.size() - 10 - 20);  // the end record and 20 data bytes gone
}

TEST(RecordCursor, GivesWhatReadGivesAndSoDoesTheIndexVisit) {
  MemoryBytes bytes(mixed_file());
  std::vector<Record> visited;
  RecordIndex index(bytes, FileKind::binary);
  // Set before build(), which is what calls it. The bytes are copied because the view only points
  // at them.
  index.visit_records([&](const RecordView& v) {
    Record r;
    r.info = v.info;
    r.data.assign(v.data, v.data + v.info.available);
    visited.push_back(r);
  });
  index.build();
  // Three records come before the 401 data records; the end record was cut off.
  ASSERT_EQ(index.count(), 3u + 401u);
  ASSERT_EQ(visited.size(), index.count());
  EXPECT_EQ(index.flags(index.count() - 1), kFlagPastEnd);

  RecordCursor cursor(index);
  RecordView view;
  Record read;
  for (uint64_t i = 0; i < index.count(); ++i) {
    ASSERT_TRUE(cursor.next(&view)) << i;
    ASSERT_TRUE(index.read(i, &read));
    for (const RecordInfo* info : {&view.info, &visited[i].info}) {
      EXPECT_EQ(info->number, i);
      EXPECT_EQ(info->offset, read.info.offset);
      EXPECT_EQ(info->length, read.info.length);
      EXPECT_EQ(info->available, read.info.available);
      EXPECT_EQ(info->counter, read.info.counter);
      EXPECT_EQ(info->flags, read.info.flags);
    }
    ASSERT_EQ(std::vector<uint8_t>(view.data, view.data + view.info.available), read.data) << i;
    ASSERT_EQ(visited[i].data, read.data) << i;
  }
  // The end of the index is not a cut, even though the last record lacks some of its data.
  EXPECT_FALSE(cursor.next(&view));
  EXPECT_FALSE(cursor.cut());
}

TEST(RecordCursor, StartsAnywhereAndSaysWhenTheFileWasCut) {
  MemoryBytes bytes(mixed_file());
  RecordIndex index(bytes, FileKind::binary);
  index.build();
  RecordCursor from(index, 200);
  RecordView view;
  ASSERT_TRUE(from.next(&view));
  EXPECT_EQ(view.info.number, 200u);
  // The index keeps its old offsets, so later records now lie past the end of the bytes.
  bytes.cut_to(bytes.size() / 3);
  // A new cursor has an empty window and must read the shortened bytes; `from` might still hold
  // old ones.
  RecordCursor cursor(index, 0);
  uint64_t n = 0;
  while (cursor.next(&view)) ++n;
  EXPECT_TRUE(cursor.cut());
  EXPECT_LT(n, index.count());
}

}  // namespace
}  // namespace recordfile
