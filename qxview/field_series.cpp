/*
 * Reads the stream line by line through eachLine() and turns the chosen fields into plot points, a
 * time axis or CSV rows. The extractors are made first, so an unusable choice ends a call before a
 * line is read or the output is touched. pointValue() decides for the plot and the CSV alike
 * whether a line gives a point, so both agree on the lines that have values. When progress stops
 * the reading, the result is false and the error is left as it was.
 */
#include "qxview/field_series.h"

#include <QIODevice>
#include <cmath>
#include <limits>
#include <memory>

#include "recordfile/csv_writer.h"
#include "recordfile/stream_reader.h"
#include "recordfile/text_encoding.h"

namespace {

using recordfile::FieldExtractor;

// Reads every line of the stream, with cancel and progress, into `each`;
// false when cancelled.
template <typename Each>
bool eachLine(const recordfile::RecordIndex& index, const ReadProgress& progress, bool* cut, Each each) {
  recordfile::StreamReader reader(index);
  recordfile::StreamLine line;
  while (reader.next(&line)) {
    // The mask keeps the low 12 bits, so progress is asked only at line numbers that are multiples
    // of 4096, such as 0 and 8192.
    if ((line.number & 0xFFF) == 0 && progress && !progress(line.number)) return false;
    // The callback can end the reading as well, as the CSV export does after a failed write; `cut`
    // is then left as the caller set it.
    if (!each(line)) return false;
  }
  *cut = reader.cut();
  return true;
}

// Null, with the error set, when the choice cannot be used.
std::unique_ptr<FieldExtractor> extractorFor(const FieldChoice& choice, QString* error) {
  FieldExtractor::Made made = FieldExtractor::make(fieldSpec(choice));
  if (!made.extractor) *error = QString::fromStdString(made.error);
  // The extractor is a member of a local, which a return does not move by itself, and a unique_ptr
  // cannot be copied.
  return std::move(made.extractor);
}

// The field's text of a line that holds no value: a heading, if the
// field is there at all.
void noteHeader(const FieldExtractor& extractor, const recordfile::StreamLine& line, bool* looked, QString* header) {
  // Only the first line that has bytes is looked at. It counts as looked at even if the field is
  // missing there, so text from further down never becomes the heading.
  if (*looked || line.bytes.empty()) return;
  *looked = true;
  std::string_view text;
  if (extractor.text(line.bytes, &text)) *header = QString::fromStdString(recordfile::as_text(text)).trimmed();
}

}  // namespace

recordfile::FieldSpec fieldSpec(const FieldChoice& choice) {
  recordfile::FieldSpec wanted;
  wanted.kind =
      choice.kind == FieldChoice::Pattern ? recordfile::FieldSpec::Kind::pattern : recordfile::FieldSpec::Kind::column;
  static const recordfile::FieldDelimiter kDelimiters[] = {
      recordfile::FieldDelimiter::comma, recordfile::FieldDelimiter::semicolon, recordfile::FieldDelimiter::tab,
      recordfile::FieldDelimiter::spaces};
  // The enum value is the index, so the table must keep the order of FieldChoice::Delimiter and
  // grow along with it.
  wanted.delimiter = kDelimiters[choice.delimiter];
  wanted.column = choice.column;
  wanted.expression = choice.pattern.toStdString();
  wanted.group = choice.group;
  wanted.decimal = choice.decimalComma ? recordfile::DecimalMark::comma : recordfile::DecimalMark::point;
  return wanted;
}

bool pointValue(const FieldExtractor& extractor, const recordfile::StreamLine& line, float* value) {
  double v = 0;
  // A point keeps its line number in 32 bits, so lines beyond that give none; NaN and infinity are
  // no points either.
  if (line.number > UINT32_MAX || !extractor.value(line.bytes, &v) || !std::isfinite(v)) return false;
  // Must come before the cast: 1e39 is a finite double but above the largest float, about 3.4e38,
  // and converting it would be undefined.
  if (std::fabs(v) > double(std::numeric_limits<float>::max())) return false;
  *value = float(v);
  return true;
}

bool extractField(const recordfile::RecordIndex& index, const FieldChoice& choice, FieldSeries* out, QString* error,
                  const ReadProgress& progress, uint64_t lineCount) {
  const std::unique_ptr<FieldExtractor> extractor = extractorFor(choice, error);
  if (!extractor) return false;
  *out = FieldSeries{};
  // An unknown count of 0 reserves nothing; the cap fits the 32-bit line numbers.
  out->series.reserve(size_t(std::min<uint64_t>(lineCount, UINT32_MAX)));
  bool looked = false;
  const bool read = eachLine(index, progress, &out->cut, [&](const recordfile::StreamLine& line) {
    // Noted before the value is read, so a session that begins on a line without a number is
    // marked too.
    if (line.session_start && line.number > 0 && line.number <= UINT32_MAX)
      out->sessionStarts.push_back(uint32_t(line.number));
    float value = 0;
    if (!pointValue(*extractor, line, &value)) {
      ++out->skipped;
      // A heading can only stand before the first point: of the lines "Temp" and "20.5" the first
      // is counted as skipped and names the field, the second ends the search.
      if (out->series.empty()) noteHeader(*extractor, line, &looked, &out->header);
      return true;
    }
    looked = true;
    out->series.append(uint32_t(line.number), value);
    return true;
  });
  // Cancelled: the series stays without finish(), so the caller must not use it.
  if (!read) return false;
  out->series.finish();
  return true;
}

bool extractTimeAxis(const recordfile::RecordIndex& index, const FieldChoice& column, TimeFormat format,
                     TimeAxisRead* out, QString* error, const ReadProgress& progress) {
  const std::unique_ptr<FieldExtractor> extractor = extractorFor(column, error);
  if (!extractor) return false;
  using Clock = PlotXAxis::TimeBuilder::Clock;
  PlotXAxis::TimeBuilder builder(format == TimeFormat::timeOfDay ? Clock::timeOfDay
                                 : format == TimeFormat::seconds ? Clock::elapsed
                                                                 : Clock::dated);
  *out = TimeAxisRead{};
  bool looked = false, any = false;
  const bool read = eachLine(index, progress, &out->cut, [&](const recordfile::StreamLine& line) {
    if (line.number > UINT32_MAX) return true;
    int64_t ms = 0;
    bool timed = false;
    if (format == TimeFormat::seconds) {
      double seconds = 0;
      // The bound keeps the milliseconds below 9e15, which fits int64_t and is still exact in a
      // double; NaN and infinity fail the comparison too.
      timed = extractor->value(line.bytes, &seconds) && std::fabs(seconds) < 9e12;
      // Rounds to the nearest millisecond: 12.3456 s gives 12346.
      if (timed) ms = int64_t(std::llround(seconds * 1000));
    } else {
      std::string_view text;
      int64_t zone = 0;
      timed = extractor->text(line.bytes, &text) && parse_time(text, format, &ms, &zone);
      // The labels show the zone of the first time.
      if (timed && !any) builder.setShownOffset(zone);
    }
    if (!timed) {
      ++out->untimed;
      if (!any) noteHeader(*extractor, line, &looked, &out->header);
    } else {
      any = looked = true;
    }
    // Lines without a time are handed over as well, in stream order, so the builder learns of each
    // line and session start up to the 32-bit limit.
    builder.add(timed, ms, line.session_start);
    return true;
  });
  if (!read) return false;
  out->axis = builder.finish();
  return true;
}

bool writeFieldsCsv(const recordfile::RecordIndex& index, const std::vector<FieldChoice>& fields,
                    const std::vector<QString>& names, const FieldChoice* time, QIODevice* out, QString* error,
                    const ReadProgress& progress) {
  std::vector<std::unique_ptr<FieldExtractor>> extractors;
  for (const FieldChoice& f : fields) {
    extractors.push_back(extractorFor(f, error));
    if (!extractors.back()) return false;
  }
  std::unique_ptr<FieldExtractor> timeExtractor;
  if (time && !(timeExtractor = extractorFor(*time, error))) return false;

  std::string buffer;
  bool written = true;
  // Writes only when more than `above` bytes are waiting: 1 << 20 gathers about 1 MiB for each
  // write, 0 sends whatever is left. A short write counts as failed, and after a failure `written`
  // stays false and nothing more is sent.
  const auto flush = [&](size_t above) {
    if (buffer.size() <= above) return;
    written = written && out->write(buffer.data(), qint64(buffer.size())) == qint64(buffer.size());
    buffer.clear();
  };
  {
    recordfile::CsvRow heading(&buffer);
    heading.field("line");
    if (time) heading.field("time");
    for (const QString& name : names) heading.field(name.toStdString());
    heading.end();
  }
  bool cut = false;
  std::vector<bool> has(extractors.size());
  const bool read = eachLine(index, progress, &cut, [&](const recordfile::StreamLine& line) {
    bool any = false;
    float value;
    // This first pass only finds which fields have a point, because a row may be begun only when
    // at least one has; the second pass writes the texts.
    for (size_t i = 0; i < extractors.size(); ++i) {
      has[i] = pointValue(*extractors[i], line, &value);
      any = any || has[i];
    }
    if (!any) return true;
    recordfile::CsvRow row(&buffer);
    row.field(std::to_string(line.number));
    std::string_view text;
    // The time as text by the one rule for recorded bytes (the values are
    // numbers, plain ASCII).
    if (timeExtractor) row.field(timeExtractor->text(line.bytes, &text) ? recordfile::as_text(text) : std::string());
    for (size_t i = 0; i < extractors.size(); ++i) {
      // The text exactly as the line has it, where the field gives a point.
      if (has[i] && extractors[i]->text(line.bytes, &text)) {
        row.field(std::string(text));
      } else {
        row.field("");
      }
    }
    row.end();
    flush(1 << 20);
    // False after a failed write makes eachLine() stop, so a false `read` below can mean a cancel
    // or a write error, and `written` tells them apart.
    return written;
  });
  const auto notWritten = [&] {
    *error = QObject::tr("The file could not be written: %1").arg(out->errorString());
    return false;
  };
  // Cancelled, or stopped by a write that failed.
  if (!read) return written ? false : notWritten();
  // Rows flushed earlier are already in `out`, so after a false return it may hold the beginning
  // of the table.
  if (cut) {
    *error = QObject::tr("The file was cut while it was read.");
    return false;
  }
  // Sends the last rows, or just the heading when no line had a point.
  flush(0);
  return written || notWritten();
}
