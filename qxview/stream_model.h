// The stream's lines as a table: line number, the record the line begins
// in, the session, and the line's text with control bytes visible. A
// session's first line is marked. Lines are read through the line index in
// blocks around the rows the view asks for; the model keeps one block.
#pragma once

#include <QAbstractTableModel>
#include <cstdint>
#include <vector>

#include "recordfile/stream_reader.h"
#include "recordfile/text_encoding.h"

class CRecordDocument;

class CStreamModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { LineColumn, RecordColumn, SessionColumn, TextColumn, ColumnCount };
  // Characters of a line shown in the table.
  static constexpr int kShownChars = 1000;

  explicit CStreamModel(const CRecordDocument& document, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

  // How bytes above 0x7F are shown (shown_text.h); redraws the rows.
  void setEncoding(recordfile::TextEncoding encoding);

  // Takes in the lines indexed since the last call.
  void grow();

 private:
  const recordfile::StreamLine* lineAt(int row) const;

  static constexpr int kBlock = 256;
  const CRecordDocument& document_;
  recordfile::TextEncoding encoding_ = recordfile::TextEncoding::utf8;
  uint64_t shown_ = 0;
  mutable uint64_t blockFirst_ = 0;
  mutable std::vector<recordfile::StreamLine> block_;
};
