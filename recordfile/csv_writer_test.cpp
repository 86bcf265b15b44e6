/*
 * Pins down the exact text of CSV output, from single fields up to whole rows for records and
 * stream lines. The rows are gathered in a string that is compared in full, so separators, quoting
 * and the CRLF row ends all count. The last test sends the same data through both row functions,
 * with the spreadsheet guard off and on.
 */
#include "recordfile/csv_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "cardformat/record_format.h"

namespace recordfile {
namespace {

TEST(CsvWriter, QuotesWhatNeedsIt) {
  std::string out;
  CsvRow row(&out);
  // Empty fields at both ends must still count: the expected row begins and ends with a comma.
  for (const char* field : {"", "plain", "a,b", "say \"hi\"", "two\r\nlines", " lead", "trail ", ""}) row.field(field);
  row.end();
  // end() must also reset the separator, or this second row would begin with a comma.
  row.field("next");
  row.end();
  EXPECT_EQ(out, ",plain,\"a,b\",\"say \"\"hi\"\"\",\"two\r\nlines\",\" lead\",\"trail \",\r\nnext\r\n");
}

TEST(CsvWriter, RecordRows) {
  std::string out;
  csv_record_heading(&out);
  Record data;
  data.info = {7, 0, kRecordData, 7, 4, 4, 0, 0};
  // As text the CR becomes "." while 0xE9 passes unchanged, and the comma forces quotes; as hex
  // the same four bytes need none.
  data.data = {'a', ',', 0x0D, 0xE9};
  csv_record_row(data, false, &out);
  csv_record_row(data, true, &out);
  Record ctrl;
  ctrl.info = {8, 0, kRecordCtrl, 8, 2, 2, 0, kFlagCrcMismatch};
  // 0x23 comes out as "V2.3", one hex digit on each side of the point.
  ctrl.data = {2, 0x23};
  csv_record_row(ctrl, false, &out);
  EXPECT_EQ(out,
            "number,type,length,crc_ok,data\r\n"
            "7,3,4,1,\"a,.\xE9\"\r\n"
            "7,3,4,1,612C0DE9\r\n"
            "8,4,2,0,(start V2.3)\r\n");
}

TEST(CsvWriter, LineRows) {
  std::string out;
  StreamLine line;
  line.number = 3;
  line.record = 12;
  line.session = 1;
  line.bytes = "x\ty";
  csv_line_row(line, &out);
  // Without a record the column stays empty, so the later columns keep their places.
  line.record = kNoRecord;
  csv_line_row(line, &out);
  EXPECT_EQ(out, "3,12,1,x.y\r\n3,,1,x.y\r\n");
}

TEST(CsvWriter, SpreadsheetGuardKeepsFormulasText) {
  struct Case {
    std::string data;
    std::string plain;    // the field as recorded
    std::string guarded;  // with --spreadsheet
  };
  // The apostrophe is added before quoting, so it stands inside the quotes in the HYPERLINK case.
  // Plain signed numbers such as "-5" get it too.
  const Case cases[] = {
      {"=1+2", "=1+2", "'=1+2"},
      {"+49 30", "+49 30", "'+49 30"},
      {"-5", "-5", "'-5"},
      {"@SUM(A1)", "@SUM(A1)", "'@SUM(A1)"},
      {"=HYPERLINK(\"x\",1)", "\"=HYPERLINK(\"\"x\"\",1)\"", "\"'=HYPERLINK(\"\"x\"\",1)\""},
      {"21.4", "21.4", "21.4"},
      {" =1", "\" =1\"", "\" =1\""},  // a blank first: no formula
      {"", "", ""},
  };
  for (const Case& c : cases) {
    Record record;
    record.info = {1, 0, kRecordData, 1, uint32_t(c.data.size()), uint32_t(c.data.size()), 0, 0};
    record.data.assign(c.data.begin(), c.data.end());
    StreamLine line;
    line.number = 1;
    line.record = 1;
    line.bytes = c.data;
    for (bool spreadsheet : {false, true}) {
      const std::string& want = spreadsheet ? c.guarded : c.plain;
      std::string out;
      csv_record_row(record, false, &out, spreadsheet);
      EXPECT_EQ(out, "1,3," + std::to_string(c.data.size()) + ",1," + want + "\r\n") << c.data;
      out.clear();
      csv_line_row(line, &out, spreadsheet);
      EXPECT_EQ(out, "1,1,0," + want + "\r\n") << c.data;
    }
  }
}

}  // namespace
}  // namespace recordfile
