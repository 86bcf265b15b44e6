/*
 * Serves the open file's records as table cells, reading a record only when a cell needs its
 * contents. Without a filter a row is the record's number and shown_ is the number of rows; with
 * one, rows_ holds the numbers that pass, in rising order. recordAt() and rowOf() translate
 * between the two. grow() appends rows to the unfiltered table, and setFilter() builds the mapping
 * anew under a model reset.
 */
#include "qxview/records_model.h"

#include <QBrush>
#include <QColor>
#include <QFontDatabase>
#include <algorithm>
#include <climits>

#include "cardformat/record_format.h"
#include "cardformat/record_text.h"
#include "qxview/record_document.h"
#include "qxview/shown_text.h"

using recordfile::Record;
using recordfile::RecordIndex;
using recordfile::RecordInfo;

QString ctrlText(const Record& record) {
  char text[kCtrlTextMax];
  // The text is taken by the length that ctrl_text() returns, not up to a terminating zero.
  return QString::fromLatin1(text, qsizetype(ctrl_text(text, record.data.data(), record.data.size())));
}

CRecordsModel::CRecordsModel(const CRecordDocument& document, QObject* parent)
    : QAbstractTableModel(parent), document_(document) {}

int CRecordsModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  const uint64_t rows = filtered_ ? rows_.size() : shown_;
  // Qt counts rows in int, so a larger number is held at INT_MAX.
  return int(std::min<uint64_t>(rows, INT_MAX));
}

int CRecordsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

uint64_t CRecordsModel::recordAt(int row) const { return filtered_ ? rows_[size_t(row)] : uint64_t(row); }

// A binary search, which needs rows_ sorted. With records 2, 5 and 9 shown, 5 gives row 1, while 6
// lands on 9 and gives -1.
int CRecordsModel::rowOf(uint64_t record) const {
  if (!filtered_) return record < shown_ ? int(record) : -1;
  const auto it = std::lower_bound(rows_.begin(), rows_.end(), record);
  return it != rows_.end() && *it == record ? int(it - rows_.begin()) : -1;
}

QVariant CRecordsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const RecordIndex& records = document_.index();
  const uint64_t number = recordAt(index.row());
  if (role == Qt::FontRole && index.column() == DataColumn) return QFontDatabase::systemFont(QFontDatabase::FixedFont);
  if (role == Qt::TextAlignmentRole && index.column() != DataColumn && index.column() != TypeColumn)
    return int(Qt::AlignRight | Qt::AlignVCenter);
  // The graver flags are tested first: an unknown type with a CRC mismatch is shown in red, not in
  // brown. The colour needs only the index's flags, so no record is read for it.
  if (role == Qt::ForegroundRole) {
    const uint8_t flags = records.flags(number);
    if ((flags & (recordfile::kFlagCrcMismatch | recordfile::kFlagPastEnd | recordfile::kFlagCut)) != 0)
      return QBrush(QColor(0xc0, 0x00, 0x00));
    if ((flags & (recordfile::kFlagUnknownType | recordfile::kFlagMalformed)) != 0)
      return QBrush(QColor(0xa0, 0x60, 0x00));
    return {};
  }
  if (role != Qt::DisplayRole) return {};
  // These two columns are answered before readRecord(), so they show even where the data cannot be
  // read.
  switch (index.column()) {
    case NumberColumn: return QString::number(number);
    case TypeColumn: {
      const uint16_t type = records.type(number);
      const uint8_t flags = records.flags(number);
      QString text = QString::fromStdString(recordfile::record_type_name(type));
      if (flags & recordfile::kFlagUnknownType) text += tr(" (unknown)");
      return text;
    }
    default: break;
  }
  // A failed read does not end the call: the columns below still say "cut" or "file cut", or stay
  // empty.
  const bool read = readRecord(number);
  const Record& record = cached_;
  const RecordInfo& info = record.info;
  switch (index.column()) {
    case LengthColumn:
      if (!read && (info.flags & recordfile::kFlagCut)) return tr("cut");
      // A record that claims 500 bytes of which the file has 120 shows "500 (120 in file)".
      if (info.flags & recordfile::kFlagPastEnd) return tr("%1 (%2 in file)").arg(info.length).arg(info.available);
      return QString::number(info.length);
    case CrcColumn:
      if (!read) return tr("file cut");
      if (document_.kind() != recordfile::FileKind::binary) return QString();
      if (info.flags & recordfile::kFlagPastEnd) return tr("past end");
      return info.crc_ok() ? tr("ok") : tr("mismatch");
    case DataColumn: {
      if (!read) return QString();
      if (info.type == kRecordCtrl) return ctrlText(record);
      // A record of 64 bytes is shown whole; one of 65 shows the first 64 and an ellipsis.
      const size_t shown = std::min<size_t>(record.data.size(), kPreviewBytes);
      QString text = shownText(record.data.data(), shown, encoding_);
      if (record.data.size() > shown) text += QChar(0x2026);
      return text;
    }
    default: return {};
  }
}

QVariant CRecordsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
    return QAbstractTableModel::headerData(section, orientation, role);
  switch (section) {
    case NumberColumn: return tr("Number");
    case TypeColumn: return tr("Type");
    case LengthColumn: return tr("Length");
    case CrcColumn: return tr("CRC");
    case DataColumn: return tr("Data");
    default: return {};
  }
}

bool CRecordsModel::readRecord(uint64_t number) const {
  // A failed read is remembered too, so the row's other columns do not try again. UINT64_MAX
  // stands for an empty cache.
  if (number != cachedNumber_) {
    cachedRead_ = document_.index().read(number, &cached_);
    cachedNumber_ = number;
  }
  return cachedRead_;
}

void CRecordsModel::setEncoding(recordfile::TextEncoding encoding) {
  encoding_ = encoding;
  // The cached record holds bytes, not text, so it stays valid. An empty table has no valid index
  // to name, hence the test.
  if (rowCount() > 0) emit dataChanged(index(0, DataColumn), index(rowCount() - 1, DataColumn));
}

void CRecordsModel::grow() {
  if (filtered_) return;
  const uint64_t count = std::min<uint64_t>(document_.index().count(), INT_MAX);
  if (count <= shown_) return;
  // Going from 100 to 150 records announces rows 100 to 149. shown_ must change between the begin
  // and the end call, as rowCount() is read from it.
  beginInsertRows(QModelIndex(), int(shown_), int(count - 1));
  shown_ = count;
  endInsertRows();
}

void CRecordsModel::setFilter(std::optional<uint16_t> type, uint64_t first, uint64_t end) {
  const RecordIndex& records = document_.index();
  const uint64_t count = records.count();
  end = std::min(end, count);
  beginResetModel();
  cachedNumber_ = UINT64_MAX;
  rows_.clear();
  // A range that covers the whole file, with no type, counts as no filter, so rows_ stays empty
  // and grow() works again.
  filtered_ = type.has_value() || first > 0 || end < count;
  if (filtered_) {
    // Going upwards keeps rows_ sorted, which rowOf() relies on.
    for (uint64_t i = first; i < end; ++i)
      if (!type || records.type(i) == *type) rows_.push_back(uint32_t(i));
    rows_.shrink_to_fit();
  }
  shown_ = std::min<uint64_t>(count, INT_MAX);
  endResetModel();
}
