// A plotted field's points: the field's value in every line of the stream
// where it is a number, over the line's number. Lines without a number
// there (and values beyond what the plot keeps, a float) are counted as
// skipped. Also the time axis from a time column, and the plotted fields
// written as CSV, each value as its line had it.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "qxview/plot_series.h"
#include "qxview/plot_x_axis.h"
#include "qxview/time_text.h"
#include "qxview/viewer_settings.h"
#include "recordfile/field_extractor.h"
#include "recordfile/record_index.h"
#include "recordfile/stream_reader.h"

class QIODevice;

struct FieldSeries {
  PlotSeries series;
  uint64_t skipped = 0;
  bool cut = false;  // the file could not be read to its end
  // The field's text in the first line when that is no number there: the
  // name a CSV header line gives the column.
  QString header;
  // The lines that begin a recording session after the first line.
  std::vector<uint32_t> sessionStarts;
};

recordfile::FieldSpec fieldSpec(const FieldChoice& choice);

// Called every few thousand lines with the lines read so far; false stops
// the reading (the function then returns false with the error empty).
using ReadProgress = std::function<bool(uint64_t lines)>;

// False with `error` set when the choice cannot be used. `lineCount`, when
// known, lets the points' room be taken at once.
bool extractField(const recordfile::RecordIndex& index, const FieldChoice& choice, FieldSeries* out, QString* error,
                  const ReadProgress& progress = {}, uint64_t lineCount = 0);

// The value a plotted point of `line` has, by the one rule for reading
// and for writing the fields: false when the line gives no point.
bool pointValue(const recordfile::FieldExtractor& extractor, const recordfile::StreamLine& line, float* value);

struct TimeAxisRead {
  PlotXAxis axis;
  uint64_t untimed = 0;  // lines without a readable time
  QString header;
  bool cut = false;
};
bool extractTimeAxis(const recordfile::RecordIndex& index, const FieldChoice& column, TimeFormat format,
                     TimeAxisRead* out, QString* error, const ReadProgress& progress = {});

// Writes a row for every line where at least one of `fields` has a point:
// the line's number, the time column's text when `time` is given, and each
// field's text as the line has it (empty where the field has no point).
// The heading names are `names`. False with `error` set when the file
// cannot be read to its end or `out` cannot be written.
bool writeFieldsCsv(const recordfile::RecordIndex& index, const std::vector<FieldChoice>& fields,
                    const std::vector<QString>& names, const FieldChoice* time, QIODevice* out, QString* error,
                    const ReadProgress& progress = {});
