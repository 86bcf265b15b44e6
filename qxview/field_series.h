// A plotted field's points: the field's value in every line of the stream
// where it is a number, over the line's number. Lines without a number
// there (and values that are not finite, which no axis can show) are
// counted as skipped.
#pragma once

#include <QString>
#include <atomic>
#include <cstdint>

#include "qxview/plot_decimation.h"
#include "qxview/viewer_settings.h"
#include "recordfile/field_extractor.h"
#include "recordfile/record_index.h"

struct FieldSeries {
  PlotSeries series;
  uint64_t skipped = 0;
  bool cut = false;  // the file could not be read to its end
};

recordfile::FieldSpec fieldSpec(const FieldChoice& choice);

// False with `error` set when the choice cannot be used. `cancel`, when
// set, stops the reading early (false then, error empty); `linesDone`,
// when given, follows the lines read, for a progress bar in another thread.
bool extractField(const recordfile::RecordIndex& index, const FieldChoice& choice, FieldSeries* out, QString* error,
                  const std::atomic<bool>* cancel = nullptr, std::atomic<uint64_t>* linesDone = nullptr);
