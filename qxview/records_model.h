// The records of the open file as a table: number, type, length, CRC check
// and the start of the data. Rows are read from the file through the index
// when the view asks for them; the model keeps nothing of the file but, for
// a filter, the numbers of the records that pass it.
//
// While the index is being built the model grows with it (grow()); the
// filters (a type, a session) apply once it is complete.
#pragma once

#include <QAbstractTableModel>
#include <cstdint>
#include <optional>
#include <vector>

#include "recordfile/record_index.h"
#include "recordfile/text_encoding.h"

class CRecordDocument;

// A CTRL record's text as the ascii listing has it: "(init)",
// "(start V2.3)", "(error 7)".
QString ctrlText(const recordfile::Record& record);

class CRecordsModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { NumberColumn, TypeColumn, LengthColumn, CrcColumn, DataColumn, ColumnCount };
  // Characters of the data shown in the table (the detail pane shows all).
  static constexpr int kPreviewBytes = 64;

  explicit CRecordsModel(const CRecordDocument& document, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

  // How bytes above 0x7F are shown (shown_text.h); redraws the rows.
  void setEncoding(recordfile::TextEncoding encoding);

  // Takes in the records indexed since the last call (no filter applies
  // while the index grows).
  void grow();
  // Shows only records of `type` (none: every type) within the record
  // range [first, end) of a session (none: the whole file).
  void setFilter(std::optional<uint16_t> type, uint64_t first, uint64_t end);
  bool filtered() const { return filtered_; }

  // The record number of `row`, and the row of a record number (-1 when
  // the filter hides it).
  uint64_t recordAt(int row) const;
  int rowOf(uint64_t record) const;

 private:
  // The record of the row last asked for: a view asks for its columns one
  // after the other.
  bool readRecord(uint64_t number) const;

  const CRecordDocument& document_;
  recordfile::TextEncoding encoding_ = recordfile::TextEncoding::utf8;
  mutable uint64_t cachedNumber_ = UINT64_MAX;
  mutable bool cachedRead_ = false;
  mutable recordfile::Record cached_;
  uint64_t shown_ = 0;  // rows without a filter
  bool filtered_ = false;
  std::vector<uint32_t> rows_;  // record numbers, with a filter
};
