#include "recordfile/csv_writer.h"

#include <cstdio>

#include "cardformat/record_format.h"
#include "cardformat/record_text.h"

namespace recordfile {

namespace {

bool needs_quotes(std::string_view field) {
  if (field.empty()) return false;
  if (field.front() == ' ' || field.back() == ' ') return true;
  return field.find_first_of(",\"\r\n") != std::string_view::npos;
}

}  // namespace

void CsvRow::field(std::string_view text) {
  if (!first_) out_->push_back(',');
  first_ = false;
  if (!needs_quotes(text)) {
    out_->append(text);
    return;
  }
  out_->push_back('"');
  for (char c : text) {
    if (c == '"') out_->push_back('"');
    out_->push_back(c);
  }
  out_->push_back('"');
}

void CsvRow::end() {
  out_->append("\r\n");
  first_ = true;
}

void csv_record_heading(std::string* out) { out->append("number,type,length,crc_ok,data\r\n"); }

void csv_record_row(const Record& record, bool hex, std::string* out) {
  const RecordInfo& info = record.info;
  CsvRow row(out);
  row.field(std::to_string(info.number));
  row.field(std::to_string(info.type));
  row.field(std::to_string(info.length));
  row.field(info.crc_ok() ? "1" : "0");
  const std::vector<uint8_t>& data = record.data;
  std::string text;
  if (hex) {
    static const char kDigits[] = "0123456789ABCDEF";
    text.resize(data.size() * 2);
    for (size_t i = 0; i < data.size(); ++i) {
      text[2 * i] = kDigits[data[i] >> 4];
      text[2 * i + 1] = kDigits[data[i] & 0x0F];
    }
  } else if (info.type == kRecordCtrl) {
    char ctrl[kCtrlTextMax];
    text.assign(ctrl, ctrl_text(ctrl, data.data(), data.size()));
  } else {
    text.resize(data.size());
    show_bytes(text.data(), data.data(), data.size());
  }
  row.field(text);
  row.end();
}

void csv_line_heading(std::string* out) { out->append("line,record,session,text\r\n"); }

void csv_line_row(const StreamLine& line, std::string* out) {
  CsvRow row(out);
  row.field(std::to_string(line.number));
  row.field(line.record == kNoRecord ? std::string() : std::to_string(line.record));
  row.field(std::to_string(line.session));
  row.field(shown_text(line.bytes));
  row.end();
}

}  // namespace recordfile
