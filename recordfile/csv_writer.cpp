#include "recordfile/csv_writer.h"

#include <charconv>
#include <cstdio>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "cardformat/record_format.h"
#include "cardformat/record_text.h"

namespace recordfile {

namespace {

// The first comma, double quote, CR or LF in `text`, or its size. Sixteen
// bytes at a time where the processor has SSE2: record data run to
// gigabytes, and nearly every record of arbitrary bytes holds one of them.
size_t first_special(std::string_view text) {
  const char* p = text.data();
  const size_t n = text.size();
  size_t i = 0;
#ifdef __SSE2__
  const __m128i comma = _mm_set1_epi8(',');
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  for (; i + 16 <= n; i += 16) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(b, comma), _mm_cmpeq_epi8(b, quote)),
                                     _mm_or_si128(_mm_cmpeq_epi8(b, cr), _mm_cmpeq_epi8(b, lf)));
    const int mask = _mm_movemask_epi8(hit);
    if (mask != 0) return i + size_t(__builtin_ctz(unsigned(mask)));
  }
#endif
  for (; i < n; ++i) {
    if (p[i] == ',' || p[i] == '"' || p[i] == '\r' || p[i] == '\n') return i;
  }
  return n;
}

bool needs_quotes(std::string_view field) {
  if (field.empty()) return false;
  if (field.front() == ' ' || field.back() == ' ') return true;
  return first_special(field) < field.size();
}

}  // namespace

bool looks_like_formula(std::string_view text) {
  return !text.empty() && (text[0] == '=' || text[0] == '+' || text[0] == '-' || text[0] == '@');
}

void CsvRow::field(std::string_view text) { put(text, false); }

void CsvRow::text_field(std::string_view text) { put(text, spreadsheet_ && looks_like_formula(text)); }

void CsvRow::put(std::string_view text, bool guard) {
  if (!first_) out_->push_back(',');
  first_ = false;
  if (!needs_quotes(text)) {
    if (guard) out_->push_back('\'');
    out_->append(text);
    return;
  }
  out_->push_back('"');
  if (guard) out_->push_back('\'');
  // Runs between double quotes in one piece; each quote doubled.
  for (;;) {
    const size_t quote = text.find('"');
    if (quote == std::string_view::npos) break;
    out_->append(text.substr(0, quote + 1));
    out_->push_back('"');
    text.remove_prefix(quote + 1);
  }
  out_->append(text);
  out_->push_back('"');
}

void CsvRow::plain(std::string_view text) {
  if (!first_) out_->push_back(',');
  first_ = false;
  out_->append(text);
}

void CsvRow::end() {
  out_->append("\r\n");
  first_ = true;
}

void csv_record_heading(std::string* out) { out->append("number,type,length,crc_ok,data\r\n"); }

namespace {

// Counts the double quotes in data[0, n) and tells whether a comma is
// among the bytes, in one pass, sixteen bytes at a time where the processor
// has SSE2: most records of arbitrary bytes hold one or the other.
size_t count_quotes(const uint8_t* data, size_t n, bool* comma) {
  size_t quotes = 0;
  bool any_comma = false;
  size_t i = 0;
#ifdef __SSE2__
  const __m128i comma_byte = _mm_set1_epi8(',');
  const __m128i quote_byte = _mm_set1_epi8('"');
  int commas = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    quotes += size_t(__builtin_popcount(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(b, quote_byte)))));
    commas |= _mm_movemask_epi8(_mm_cmpeq_epi8(b, comma_byte));
  }
  any_comma = commas != 0;
#endif
  for (; i < n; ++i) {
    quotes += data[i] == '"';
    any_comma = any_comma || data[i] == ',';
  }
  *comma = any_comma;
  return quotes;
}

// Appends the shown form of `n` data bytes to `out` as a CSV field, shown
// straight into place. The shown form holds no CR or LF (they show as
// "."), so commas, double quotes and blanks at the ends of the data decide
// whether it needs quotes.
void append_shown_field(std::string* out, const uint8_t* data, size_t n, bool spreadsheet) {
  bool comma = false;
  const size_t quotes = count_quotes(data, n, &comma);
  const bool quoted = n > 0 && (quotes > 0 || comma || data[0] == ' ' || data[n - 1] == ' ');
  const bool guard = spreadsheet && looks_like_formula({reinterpret_cast<const char*>(data), n});
  const size_t pos = out->size();
  out->resize(pos + n + quotes + (quoted ? 2 : 0) + (guard ? 1 : 0));
  char* p = out->data() + pos;
  if (quoted) *p++ = '"';
  if (guard) *p++ = '\'';
  // Each run up to and with a double quote, then that quote once more.
  size_t i = 0;
  while (i < n) {
    const uint8_t* q = quotes == 0 ? nullptr : static_cast<const uint8_t*>(memchr(data + i, '"', n - i));
    const size_t run = (q != nullptr ? size_t(q - data) + 1 : n) - i;
    show_bytes(p, data + i, run);
    p += run;
    if (q != nullptr) *p++ = '"';
    i += run;
  }
  if (quoted) *p = '"';
}

}  // namespace

void csv_record_row(const Record& record, bool hex, std::string* out, bool spreadsheet) {
  RecordInfo info = record.info;
  info.available = uint32_t(record.data.size());
  csv_record_row(info, record.data.data(), hex, out, spreadsheet);
}

void csv_record_row(const RecordInfo& info, const uint8_t* bytes, bool hex, std::string* out, bool spreadsheet) {
  CsvRow row(out, spreadsheet);
  char number[24];
  auto put = [&](uint64_t value) {
    row.plain({number, size_t(std::to_chars(number, number + 24, value).ptr - number)});
  };
  put(info.number);
  put(info.type);
  put(info.length);
  row.plain(info.crc_ok() ? "1" : "0");
  const std::basic_string_view<uint8_t> data(bytes, info.available);
  if (hex) {
    // Hexadecimal digits never need quotes.
    static const char kDigits[] = "0123456789ABCDEF";
    out->push_back(',');
    const size_t pos = out->size();
    out->resize(pos + data.size() * 2);
    char* p = out->data() + pos;
    for (size_t i = 0; i < data.size(); ++i) {
      p[2 * i] = kDigits[data[i] >> 4];
      p[2 * i + 1] = kDigits[data[i] & 0x0F];
    }
  } else if (info.type == kRecordCtrl) {
    char ctrl[kCtrlTextMax];
    row.field({ctrl, ctrl_text(ctrl, data.data(), data.size())});
  } else {
    out->push_back(',');
    append_shown_field(out, data.data(), data.size(), spreadsheet);
  }
  row.end();
}

void csv_line_heading(std::string* out) { out->append("line,record,session,text\r\n"); }

void csv_line_row(const StreamLine& line, std::string* out, bool spreadsheet) {
  CsvRow row(out, spreadsheet);
  row.field(std::to_string(line.number));
  row.field(line.record == kNoRecord ? std::string() : std::to_string(line.record));
  row.field(std::to_string(line.session));
  row.text_field(shown_text(line.bytes));
  row.end();
}

}  // namespace recordfile
