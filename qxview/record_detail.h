// The Records tab's detail pane: a record's header fields, its data as a
// hex dump and as text, and where a search hit in its data stands in that
// text (in the hex, its characters and the text), built without a window.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "recordfile/record_index.h"
#include "recordfile/text_encoding.h"

// Bytes [offset, offset + length) of a record's data.
struct DataRange {
  uint32_t offset = 0;
  uint64_t length = 0;
};

struct RecordDetail {
  QString text;
  // Spans [first, second) of `text` to mark: the hit's hex bytes and
  // characters line by line, then its text; empty without a hit.
  std::vector<std::pair<qsizetype, qsizetype>> marks;
};

RecordDetail recordDetail(uint64_t number, const recordfile::Record& record, recordfile::TextEncoding encoding,
                          std::optional<DataRange> hit = std::nullopt);
