/*
 * Shows the document's line index as table rows, reading lines only when a cell is asked for.
 * data() gets its line from lineAt(), which keeps one block of lines cached, and shownText() makes
 * the text visible. The row count is shown_, not the index's own count: rows appear only when
 * grow() is called, so the view is told of each change.
 */
#include "qxview/stream_model.h"

#include <QBrush>
#include <QColor>
#include <QFontDatabase>
#include <algorithm>
#include <climits>

#include "qxview/record_document.h"
#include "qxview/shown_text.h"

using recordfile::StreamLine;

CStreamModel::CStreamModel(const CRecordDocument& document, QObject* parent)
    : QAbstractTableModel(parent), document_(document) {}

int CStreamModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(std::min<uint64_t>(shown_, INT_MAX));
}

int CStreamModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

// The pointer leads into block_ and holds only until the next lineAt() or grow(), either of which
// may refill or clear the block. An empty block matches no row, so clearing it forces a new read.
const StreamLine* CStreamModel::lineAt(int row) const {
  const uint64_t n = uint64_t(row);
  if (n < blockFirst_ || n >= blockFirst_ + block_.size()) {
    block_.clear();
    const recordfile::LineIndex* lines = document_.lines();
    if (!lines) return nullptr;
    // Blocks start at multiples of kBlock: row 1000 loads from 1000 - 232 = 768, so its neighbours
    // on both sides are usually cached.
    blockFirst_ = n - n % kBlock;
    if (!lines->lines(blockFirst_, kBlock, &block_)) block_.clear();
    // The block can come back shorter than asked for, or empty after a failed read.
    if (n >= blockFirst_ + block_.size()) return nullptr;
  }
  return &block_[size_t(n - blockFirst_)];
}

QVariant CStreamModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const StreamLine* line = lineAt(index.row());
  if (role == Qt::FontRole && index.column() == TextColumn) return QFontDatabase::systemFont(QFontDatabase::FixedFont);
  if (role == Qt::TextAlignmentRole && index.column() != TextColumn) return int(Qt::AlignRight | Qt::AlignVCenter);
  // Font and alignment are answered above, as they do not depend on the line; everything below
  // reads it.
  if (!line)
    return role == Qt::DisplayRole && index.column() == TextColumn ? tr("(the file could not be read)") : QVariant();
  if (role == Qt::BackgroundRole && line->session_start) return QBrush(QColor(0xdd, 0xe8, 0xf6));
  if (role == Qt::ToolTipRole && line->session_start) return tr("Session %1 begins here").arg(line->session);
  if (role != Qt::DisplayRole) return {};
  switch (index.column()) {
    case LineColumn: return QString::number(line->number);
    case RecordColumn: return line->record == recordfile::kNoRecord ? QString() : QString::number(line->record);
    case SessionColumn:
      return line->session_start ? QStringLiteral("\u25B6 %1").arg(line->session) : QString::number(line->session);
    case TextColumn: {
      // The limit counts bytes before escaping, so the text shown can be longer than kShownChars.
      // It also bounds the work for a very long line.
      const size_t shown = std::min<size_t>(line->bytes.size(), kShownChars);
      QString text = shownText(reinterpret_cast<const uint8_t*>(line->bytes.data()), shown, encoding_);
      if (line->bytes.size() > shown || line->continued) text += QChar(0x2026);
      return text;
    }
    default: return {};
  }
}

QVariant CStreamModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
    return QAbstractTableModel::headerData(section, orientation, role);
  switch (section) {
    case LineColumn: return tr("Line");
    case RecordColumn: return tr("Record");
    case SessionColumn: return tr("Session");
    case TextColumn: return tr("Text");
    default: return {};
  }
}

void CStreamModel::setEncoding(recordfile::TextEncoding encoding) {
  encoding_ = encoding;
  // Only the text column depends on the encoding, and the cached block holds raw bytes, so it need
  // not be read again.
  if (rowCount() > 0) emit dataChanged(index(0, TextColumn), index(rowCount() - 1, TextColumn));
}

void CStreamModel::grow() {
  const recordfile::LineIndex* lines = document_.lines();
  if (!lines) return;
  const uint64_t count = std::min<uint64_t>(lines->count(), INT_MAX);
  if (count <= shown_) return;
  // beginInsertRows() takes the last new row inclusively: growing from 10 to 15 lines inserts rows
  // 10 to 14. shown_ may change only between the begin and end calls.
  beginInsertRows(QModelIndex(), int(shown_), int(count - 1));
  shown_ = count;
  endInsertRows();
  // The block may hold a short read from the end of what was indexed.
  block_.clear();
}
