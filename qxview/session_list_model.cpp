/*
 * Lists sessions as filter rows and turns a chosen row into a record range. The model keeps the
 * caller's pointer, not a copy, so the vector has to stay alive and unchanged until the next
 * setSessions().
 */
#include "qxview/session_list_model.h"

#include <climits>

void CSessionListModel::setSessions(const std::vector<recordfile::Session>* sessions) {
  beginResetModel();
  // An empty list is stored as null, so front() is valid wherever sessions_ is set.
  sessions_ = sessions && !sessions->empty() ? sessions : nullptr;
  beforeFirst_ = sessions_ && sessions_->front().record > 0;
  endResetModel();
}

int CSessionListModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  const size_t sessions = sessions_ ? sessions_->size() : 0;
  return int(std::min<size_t>(size_t(firstSessionRow()) + sessions, INT_MAX));
}

QVariant CSessionListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || role != Qt::DisplayRole || index.row() >= rowCount()) return {};
  if (index.row() == 0) return tr("All sessions");
  if (index.row() < firstSessionRow()) return tr("Before the first");
  const size_t i = size_t(index.row() - firstSessionRow());
  const recordfile::Session& s = (*sessions_)[i];
  return tr("%1: V%2.%3 from record %4").arg(i + 1).arg(s.major()).arg(s.minor()).arg(s.record);
}

bool CSessionListModel::range(int row, uint64_t* first, uint64_t* end) const {
  if (row <= 0 || row >= rowCount() || !sessions_) return false;
  if (row < firstSessionRow()) {
    *first = 0;
    *end = sessions_->front().record;
    return true;
  }
  // With sessions starting at records 5 and 20, row 2 gives [5, 20) and row 3, having no
  // successor, [20, UINT64_MAX).
  const size_t i = size_t(row - firstSessionRow());
  *first = (*sessions_)[i].record;
  *end = i + 1 < sessions_->size() ? (*sessions_)[i + 1].record : UINT64_MAX;
  return true;
}
