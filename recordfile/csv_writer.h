// CSV (RFC 4180): fields separated by commas, rows ended by CR LF; a field
// that holds a comma, a double quote, a CR or a LF, or that begins or ends
// with a blank, is put in double quotes, with each double quote doubled.
// The rows of records and lines are defined here, so that every exporter
// writes the same columns.
#pragma once

#include <string>
#include <string_view>

#include "recordfile/record_index.h"
#include "recordfile/stream_reader.h"

namespace recordfile {

// Whether a spreadsheet would take a cell of `text` as a formula: it
// begins with =, +, - or @.
bool looks_like_formula(std::string_view text);

// One row being appended to a text.
class CsvRow {
 public:
  // `spreadsheet`: a text field that looks like a formula gets a ' before
  // it, so that a spreadsheet shows it as text.
  explicit CsvRow(std::string* out, bool spreadsheet = false) : out_(out), spreadsheet_(spreadsheet) {}
  // Appends a field, with the comma before it unless it is the first.
  void field(std::string_view text);
  // The same for a field of recorded text, which `spreadsheet` guards.
  void text_field(std::string_view text);
  // Appends a field that needs no quotes (a number), unchecked.
  void plain(std::string_view text);
  // Ends the row with CR LF; the next field begins a new row.
  void end();

 private:
  void put(std::string_view text, bool guard);
  std::string* out_;
  bool spreadsheet_;
  bool first_ = true;
};

// "number,type,length,crc_ok,data" and CR LF.
void csv_record_heading(std::string* out);
// One record: its number, its type as a number, its length, crc_ok as 1 or
// 0, and its data: with `hex` as two upper-case hexadecimal digits per byte,
// otherwise as text by the ascii listing's rule (a CTRL record as its
// control text "(start V2.3)", other records as their bytes with control
// bytes as "."). A record whose length runs past the end of the file shows
// the bytes the file holds. `spreadsheet` as for CsvRow.
void csv_record_row(const Record& record, bool hex, std::string* out, bool spreadsheet = false);
// The same from a record's header fields and its info.available data bytes.
void csv_record_row(const RecordInfo& info, const uint8_t* data, bool hex, std::string* out, bool spreadsheet = false);

// "line,record,session,text" and CR LF.
void csv_line_heading(std::string* out);
// One stream line: its number, its record (empty for a raw file), its
// session and its shown text.
void csv_line_row(const StreamLine& line, std::string* out, bool spreadsheet = false);

}  // namespace recordfile
