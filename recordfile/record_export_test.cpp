/*
 * Runs the line and record exports over binary files built in memory and compares the status and
 * the bytes that reach the sink. The index is built to its end first, then the export writes to a
 * sink that collects text, counts or refuses. In kFile three leading records take positions 0 to
 * 2, so the given ones lie at 3 to 8, with the CTRL starts at 4 and 7, and the end record at 9.
 * Larger files serve the tests of cancelling, refusal and cutting.
 */
#include "recordfile/record_export.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cardformat/record_format.h"
#include "recordfile/byte_source_fake.h"
#include "recordfile/record_file_testing.h"

namespace recordfile {
namespace {

// Two sessions of a few lines; "=x" and "é" (Latin-1) in the data.
const std::string kFile = binary_file({{kRecordData, "before\r\n"},
                                       {kRecordCtrl, ctrl_start(0x23)},
                                       {kRecordData, "=x,1\r\nline "},
                                       {kRecordData, "two caf\xE9\r\n"},
                                       {kRecordCtrl, ctrl_start(0x24)},
                                       {kRecordData, "second\r\n"}});

struct Exported {
  ExportStatus status;
  std::string text;
};

Exported lines(LineFormat format, const ExportOptions& options) {
  MemoryBytes bytes(kFile);
  RecordIndex index(bytes, FileKind::binary);
  index.build();
  Exported out;
  out.status = export_lines(index, format, options, [&](std::string_view piece) {
    out.text += piece;
    return true;
  });
  return out;
}

TEST(RecordExport, LinesBySessionEncodingAndFormat) {
  ExportOptions options;
  // "line " ends record 5 without a LF and goes on in record 6, so the two must come out as one
  // line.
  EXPECT_EQ(lines(LineFormat::text, options).text, "before\n=x,1\nline two caf\xC3\xA9\nsecond\n");
  options.session = 1;
  options.encoding = TextEncoding::raw;
  EXPECT_EQ(lines(LineFormat::text, options).text, "=x,1\nline two caf\xE9\n");
  options.session = 0;
  EXPECT_EQ(lines(LineFormat::text, options).text, "before\n");
  options.session = 2;
  options.spreadsheet = true;
  options.encoding = TextEncoding::utf8;
  // Line numbers count from 0 over the whole stream, not per session: "before" is 0, so "second"
  // is 3.
  EXPECT_EQ(lines(LineFormat::csv, options).text, "line,record,session,text\r\n3,8,2,second\r\n");
  options.session = 1;
  EXPECT_EQ(lines(LineFormat::csv, options).text,
            "line,record,session,text\r\n1,5,1,\"'=x,1\"\r\n2,5,1,line two caf\xC3\xA9\r\n");
}

TEST(RecordExport, RecordsOfRangesAndSessions) {
  MemoryBytes bytes(kFile);
  RecordIndex index(bytes, FileKind::binary);
  index.build();
  std::string text;
  auto sink = [&](std::string_view piece) {
    text += piece;
    return true;
  };
  ExportOptions options;
  options.session = 2;
  EXPECT_EQ(export_records(index, {}, options, sink), ExportStatus::done);
  // The CTRL start at 7 belongs to the session it opens, and the end record at 9 still falls in
  // session 2.
  EXPECT_EQ(text, "number,type,length,crc_ok,data\r\n7,4,2,1,(start V2.4)\r\n8,3,8,1,second..\r\n9,255,0,1,\r\n");
  text.clear();
  options.session.reset();
  options.hex = true;
  // The second range runs past the ten records and yields just 8 and 9.
  EXPECT_EQ(export_records(index, {{3, 4}, {8, 20}}, options, sink), ExportStatus::done);
  EXPECT_EQ(text,
            "number,type,length,crc_ok,data\r\n3,3,8,1,6265666F72650D0A\r\n8,3,8,1,7365636F6E640D0A\r\n9,255,0,1,\r\n");
  // A session filter over several ranges counts the sessions between them.
  options.hex = false;
  // The CTRL starts at 4 and 7 lie inside ranges, so the count must carry over from {3, 5} to 6
  // and from {6, 8} to 9.
  for (uint64_t session : {1u, 2u}) {
    text.clear();
    options.session = session;
    EXPECT_EQ(export_records(index, {{3, 5}, {6, 8}, {9, 10}}, options, sink), ExportStatus::done);
    EXPECT_EQ(text, session == 1
                        ? "number,type,length,crc_ok,data\r\n4,4,2,1,(start V2.3)\r\n6,3,10,1,two caf\xC3\xA9..\r\n"
                        : "number,type,length,crc_ok,data\r\n7,4,2,1,(start V2.4)\r\n9,255,0,1,\r\n");
  }
}

TEST(RecordExport, ProgressCancelsAndAFailedWriteStops) {
  // Enough lines for several pieces and many progress calls.
  std::vector<TestRecord> records(40000, {kRecordData, "21.03,101325.0,0.0001200,OK\r\n"});
  MemoryBytes bytes(binary_file(records));
  RecordIndex index(bytes, FileKind::binary);
  index.build();
  uint64_t written = 0, calls = 0;
  const ExportStatus cancelled = export_lines(
      index, LineFormat::text, {},
      [&](std::string_view piece) {
        written += piece.size();
        return true;
      },
      [&](uint64_t done, uint64_t total) {
        EXPECT_LE(done, total);
        // False on the third call; one more call after that would make the count 4.
        return ++calls < 3;
      });
  EXPECT_EQ(cancelled, ExportStatus::cancelled);
  EXPECT_EQ(calls, 3u);
  // A line is 27 characters and a LF, so the bound is the size of the full output.
  EXPECT_LT(written, 40000u * 28);

  uint64_t pieces = 0;
  const ExportStatus failed = export_records(index, {}, {}, [&](std::string_view) {
    ++pieces;
    return false;
  });
  EXPECT_EQ(failed, ExportStatus::write_failed);
  EXPECT_EQ(pieces, 1u);  // nothing more after the first refusal
}

TEST(RecordExport, AFileCutWhileExportedSaysSo) {
  std::vector<TestRecord> records(100000, {kRecordData, "0123456789\n"});
  MemoryBytes bytes(binary_file(records));
  RecordIndex index(bytes, FileKind::binary);
  index.build();
  // The index still lists the records of the lost half, so the exports come to offsets that can no
  // longer be read.
  bytes.cut_to(bytes.size() / 2);
  EXPECT_EQ(export_lines(index, LineFormat::text, {}, [](std::string_view) { return true; }), ExportStatus::cut);
  EXPECT_EQ(export_records(index, {}, {}, [](std::string_view) { return true; }), ExportStatus::cut);
}

}  // namespace
}  // namespace recordfile
