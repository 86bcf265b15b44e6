// The entries of the session filter: "All sessions", "Before the first"
// when records come before the first CTRL start, then one entry a session,
// whose text is made when the combo box asks for it: a card may hold a
// hundred thousand sessions.
#pragma once

#include <QAbstractListModel>
#include <vector>

#include "recordfile/overview.h"

class CSessionListModel : public QAbstractListModel {
  Q_OBJECT

 public:
  using QAbstractListModel::QAbstractListModel;

  // The sessions of `overview` (empty: only "All sessions").
  void setSessions(const std::vector<recordfile::Session>* sessions);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  // The record range [first, end) of entry `row`; false for "All sessions".
  bool range(int row, uint64_t* first, uint64_t* end) const;

 private:
  int firstSessionRow() const { return beforeFirst_ ? 2 : 1; }

  const std::vector<recordfile::Session>* sessions_ = nullptr;
  bool beforeFirst_ = false;
};
