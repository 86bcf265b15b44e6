// A light table view for flat models of millions of rows of one height:
// the column titles and widths in a horizontal header (resizable, the last
// column stretched), the rows drawn by the item delegate, and selection
// through the usual selection model, as QTableView selects whole rows.
//
// It keeps nothing per row: the vertical scroll bar counts rows, a row's
// place is its number times the row height, and painting, hit testing and
// scrolling cost what the visible rows cost. (QTableView's vertical header
// keeps an item for every row even when hidden: 12 bytes a row, about
// 100 MiB for the records and lines of a full card.)
//
// Pixel places are ints relative to the viewport, clamped at 2^30 pixels
// (about 50 million rows of 20 pixels) from the top row: only a Shift+click
// range longer than that would notice.
#pragma once

#include <vector>

#include <QAbstractItemView>

class QHeaderView;

class CRowView : public QAbstractItemView {
  Q_OBJECT

 public:
  explicit CRowView(QWidget* parent = nullptr);
  ~CRowView() override;

  void setModel(QAbstractItemModel* model) override;

  QHeaderView* horizontalHeader() const { return header_; }
  void setColumnWidth(int column, int width);
  int columnWidth(int column) const;
  // Every row's height: the font's line height and a margin.
  int rowHeight() const { return rowHeight_; }
  // The row at the viewport's y, or -1 where there is none.
  int rowAt(int y) const;
  // The first row shown: the vertical scroll bar's value.
  int firstVisibleRow() const;
  // The selected rows, in order, at most `limit` of them (`capped` when
  // there were more).
  std::vector<int> selectedRows(qint64 limit, bool* capped) const;
  bool showGrid() const { return showGrid_; }
  void setShowGrid(bool show);

  QRect visualRect(const QModelIndex& index) const override;
  void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
  QModelIndex indexAt(const QPoint& point) const override;
  void reset() override;

 protected:
  QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
  int horizontalOffset() const override;
  int verticalOffset() const override;
  bool isIndexHidden(const QModelIndex& index) const override;
  void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
  QRegion visualRegionForSelection(const QItemSelection& selection) const override;
  void paintEvent(QPaintEvent* event) override;
  void updateGeometries() override;
  void scrollContentsBy(int dx, int dy) override;
  void rowsInserted(const QModelIndex& parent, int start, int end) override;
  void changeEvent(QEvent* event) override;

 private:
  int rowCount() const;
  // Rows that fit the viewport whole (at least one).
  int pageRows() const;
  // The viewport's y of `row`'s top, clamped into int.
  int rowTop(int row) const;
  // The row at the viewport's y, even outside the model's rows.
  qint64 rowAtUnclamped(int y) const;
  void fontChanged();
  // Called when the model's rows or the header's sections change.
  void relayout();

  QHeaderView* header_;
  int rowHeight_ = 1;
  bool showGrid_ = true;
  bool inGeometries_ = false;
};
