#include "qxview/field_series.h"

#include <cmath>

#include "recordfile/stream_reader.h"

recordfile::FieldSpec fieldSpec(const FieldChoice& choice) {
  recordfile::FieldSpec wanted;
  wanted.kind =
      choice.kind == FieldChoice::Pattern ? recordfile::FieldSpec::Kind::pattern : recordfile::FieldSpec::Kind::column;
  static const recordfile::FieldDelimiter kDelimiters[] = {
      recordfile::FieldDelimiter::comma, recordfile::FieldDelimiter::semicolon, recordfile::FieldDelimiter::tab,
      recordfile::FieldDelimiter::spaces};
  wanted.delimiter = kDelimiters[choice.delimiter];
  wanted.column = choice.column;
  wanted.expression = choice.pattern.toStdString();
  wanted.group = choice.group;
  return wanted;
}

bool extractField(const recordfile::RecordIndex& index, const FieldChoice& choice, FieldSeries* out, QString* error,
                  const std::atomic<bool>* cancel, std::atomic<uint64_t>* linesDone) {
  recordfile::FieldExtractor::Made made = recordfile::FieldExtractor::make(fieldSpec(choice));
  if (!made.extractor) {
    *error = QString::fromStdString(made.error);
    return false;
  }
  *out = FieldSeries{};
  recordfile::StreamReader reader(index);
  recordfile::StreamLine line;
  while (reader.next(&line)) {
    if ((line.number & 0xFFF) == 0) {
      if (cancel && cancel->load()) return false;
      if (linesDone) linesDone->store(line.number);
    }
    double value = 0;
    if (line.number > UINT32_MAX || !made.extractor->value(line.bytes, &value) || !std::isfinite(value)) {
      ++out->skipped;
      continue;
    }
    out->series.x.push_back(uint32_t(line.number));
    out->series.y.push_back(value);
  }
  out->cut = reader.cut();
  out->series.x.shrink_to_fit();
  out->series.y.shrink_to_fit();
  return true;
}
