/*
 * Shows a model's rows as a table in which every row has the same height, so that places come from
 * a multiplication or division and nothing is stored per row. The vertical scroll bar counts rows,
 * the horizontal one pixels, and the header is the one source of column places. Painting, hit
 * tests and selection all go through rowTop() and rowAtUnclamped(), so they agree with each other.
 * A changed model, header or font leads to relayout(), which sets the header's place and the
 * scroll ranges and repaints.
 */
#include "qxview/row_view.h"

#include <QEvent>
#include <QHeaderView>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <climits>

namespace {

// The range pixel places are clamped into: far enough outside any viewport,
// and room left to add a row's height without overflowing.
constexpr qint64 kFarAway = qint64(1) << 30;

// At 20 pixels a row, row 200,000,000 would stand at 4,000,000,000, more than an int holds; it is
// placed at 1,073,741,824 instead, still far below the viewport.
int clampPixels(qint64 y) { return int(std::clamp(y, -kFarAway, kFarAway)); }

}  // namespace

CRowView::CRowView(QWidget* parent) : QAbstractItemView(parent), header_(new QHeaderView(Qt::Horizontal, this)) {
  // The titles stay as they are whatever is selected (the header keeps a
  // selection model of its own, see setModel()); a click on them does
  // nothing.
  header_->setSectionsClickable(true);
  header_->setHighlightSections(false);
  header_->setStretchLastSection(true);
  header_->setFocusPolicy(Qt::NoFocus);
  connect(header_, &QHeaderView::sectionResized, this, &CRowView::relayout);
  connect(header_, &QHeaderView::sectionCountChanged, this, &CRowView::relayout);
  connect(header_, &QHeaderView::geometriesChanged, this, &CRowView::relayout);
  setSelectionBehavior(SelectRows);
  setSelectionMode(ExtendedSelection);
  setEditTriggers(NoEditTriggers);
  setHorizontalScrollMode(ScrollPerPixel);
  // Counting rows keeps the bar's range within int, where a pixel count could overflow with many
  // rows.
  setVerticalScrollMode(ScrollPerItem);
  fontChanged();
}

// The header outlives this part of the view: QWidget's destructor hides it,
// and it tells of its changed geometry then.
CRowView::~CRowView() { disconnect(header_, nullptr, this, nullptr); }

void CRowView::setModel(QAbstractItemModel* model) {
  if (model == this->model()) return;
  // Only the connections made below are undone here, so that the old model no longer lays out this
  // view; the base class sees to its own.
  if (this->model()) {
    disconnect(this->model(), &QAbstractItemModel::rowsRemoved, this, &CRowView::relayout);
    disconnect(this->model(), &QAbstractItemModel::layoutChanged, this, &CRowView::relayout);
  }
  // The header keeps a selection model of its own, which stays empty: with
  // the rows' one it would ask at every paint whether each column is
  // selected in every row, a quarter of a second after Select All on a
  // full card's file.
  header_->setModel(model);
  // The header has the model by now: the base class resets the view in this call, and the layout
  // that follows asks the header for its columns.
  QAbstractItemView::setModel(model);
  if (model) {
    connect(model, &QAbstractItemModel::rowsRemoved, this, &CRowView::relayout);
    connect(model, &QAbstractItemModel::layoutChanged, this, &CRowView::relayout);
  }
  relayout();
}

// Gives each selected row once, in rising order, although the selection's ranges may come unsorted
// and overlap: they are sorted, and `next` is the first row not yet taken. Ranges 2 to 5 and 4 to
// 8 give 2 to 5, then 6 to 8.
std::vector<int> CRowView::selectedRows(qint64 limit, bool* capped) const {
  std::vector<std::pair<int, int>> ranges;
  for (const QItemSelectionRange& range : selectionModel()->selection())
    ranges.emplace_back(range.top(), range.bottom());
  std::sort(ranges.begin(), ranges.end());
  std::vector<int> rows;
  *capped = false;
  int next = 0;
  for (const auto& [top, bottom] : ranges) {
    for (int row = std::max(top, next); row <= bottom; ++row) {
      // Tested when one more row is due, so a selection of exactly `limit` rows is not reported as
      // capped.
      if (qint64(rows.size()) == limit) {
        *capped = true;
        return rows;
      }
      rows.push_back(row);
    }
    next = std::max(next, bottom + 1);
  }
  return rows;
}

void CRowView::setColumnWidth(int column, int width) { header_->resizeSection(column, width); }

int CRowView::columnWidth(int column) const { return header_->sectionSize(column); }

void CRowView::setShowGrid(bool show) {
  showGrid_ = show;
  viewport()->update();
}

int CRowView::rowCount() const { return model() ? model()->rowCount(rootIndex()) : 0; }

int CRowView::firstVisibleRow() const { return verticalScrollBar()->value(); }

// Whole rows only: 95 pixels hold 4 rows of 20. At least 1, so that a very low viewport still
// scrolls and pages.
int CRowView::pageRows() const { return std::max(1, viewport()->height() / rowHeight_); }

// Rows above the first visible one get negative places. The product is made in 64 bits and clamped
// after.
int CRowView::rowTop(int row) const { return clampPixels((qint64(row) - firstVisibleRow()) * rowHeight_); }

qint64 CRowView::rowAtUnclamped(int y) const {
  // Rounds down on both sides of zero. With rows of 20 pixels, -1 and -20 give the row above the
  // first visible one and -21 the one above that; a plain division would put -1 into the first
  // visible row. The result may lie outside the model, so callers limit it.
  const qint64 rows = y >= 0 ? y / rowHeight_ : -((qint64(-y) + rowHeight_ - 1) / rowHeight_);
  return firstVisibleRow() + rows;
}

int CRowView::rowAt(int y) const {
  const qint64 row = rowAtUnclamped(y);
  return row >= 0 && row < rowCount() ? int(row) : -1;
}

QRect CRowView::visualRect(const QModelIndex& index) const {
  if (!index.isValid() || index.model() != model() || index.parent() != rootIndex()) return {};
  // The last pixel column and row of a cell belong to the grid line when the grid is shown.
  const int grid = showGrid_ ? 1 : 0;
  return QRect(header_->sectionViewportPosition(index.column()), rowTop(index.row()),
               header_->sectionSize(index.column()) - grid, rowHeight_ - grid);
}

QModelIndex CRowView::indexAt(const QPoint& point) const {
  const int row = rowAt(point.y());
  const int column = header_->logicalIndexAt(point.x());
  // Beside the columns or below the last row there is no item, and the invalid index says so.
  if (row < 0 || column < 0) return {};
  return model()->index(row, column, rootIndex());
}

void CRowView::scrollTo(const QModelIndex& index, ScrollHint hint) {
  if (!index.isValid() || index.model() != model()) return;
  const int row = index.row();
  const int page = pageRows();
  const int first = firstVisibleRow();
  int top = first;
  switch (hint) {
    case PositionAtTop: top = row; break;
    case PositionAtBottom: top = row - page + 1; break;
    case PositionAtCenter: top = row - page / 2; break;
    // Moves no further than needed: with 10 rows a page and row 50 on top, row 65 makes 56 the top
    // row, and row 55 moves nothing.
    case EnsureVisible:
      if (row < first) {
        top = row;
      } else if (row >= first + page) {
        top = row - page + 1;
      }
      break;
  }
  // The scroll bar keeps the value within its range, so a top before the first row or past the
  // last page needs no check here.
  verticalScrollBar()->setValue(top);

  // The column too, unless it is shown already; one wider than the view
  // shows its start.
  const int left = header_->sectionPosition(index.column());
  const int width = header_->sectionSize(index.column());
  const int offset = horizontalScrollBar()->value();
  const int shown = viewport()->width();
  if (left < offset || width > shown) {
    horizontalScrollBar()->setValue(left);
  } else if (left + width > offset + shown) {
    horizontalScrollBar()->setValue(left + width - shown);
  }
}

QModelIndex CRowView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers) {
  const int rows = rowCount();
  const int columns = header_->count();
  if (rows == 0 || columns == 0) return {};
  const QModelIndex current = currentIndex();
  // Without a current item the cursor enters at the first row in sight, whichever key was pressed.
  if (!current.isValid()) return model()->index(firstVisibleRow() < rows ? firstVisibleRow() : 0, 0, rootIndex());
  // 64 bits, so that a page down near the largest int cannot overflow. The result is held within
  // the model: row 90 of 100 plus a page of 30 gives row 99.
  qint64 row = current.row();
  int column = current.column();
  switch (cursorAction) {
    case MoveUp:
    case MovePrevious: --row; break;
    case MoveDown:
    case MoveNext: ++row; break;
    case MovePageUp: row -= pageRows(); break;
    case MovePageDown: row += pageRows(); break;
    case MoveHome: row = 0; break;
    case MoveEnd: row = rows - 1; break;
    case MoveLeft: column = std::max(0, column - 1); break;
    case MoveRight: column = std::min(columns - 1, column + 1); break;
  }
  return model()->index(int(std::clamp<qint64>(row, 0, rows - 1)), column, rootIndex());
}

int CRowView::horizontalOffset() const { return header_->offset(); }

int CRowView::verticalOffset() const { return int(std::min<qint64>(qint64(firstVisibleRow()) * rowHeight_, INT_MAX)); }

bool CRowView::isIndexHidden(const QModelIndex&) const { return false; }

void CRowView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
  if (!selectionModel()) return;
  const int rows = rowCount();
  const int columns = header_->count();
  const QRect area = rect.normalized();
  // A rectangle dragged beyond the viewport reaches rows out of sight, so the rows are taken
  // unclamped and then cut to the model's.
  const qint64 top = std::max<qint64>(rowAtUnclamped(area.top()), 0);
  const qint64 bottom = std::min<qint64>(rowAtUnclamped(area.bottom()), rows - 1);
  if (top > bottom || columns == 0) {
    // The command is still carried out with nothing selected, so that one which clears takes the
    // old selection away.
    selectionModel()->select(QItemSelection(), command);
    return;
  }
  // When whole rows are selected, the rectangle's sides do not matter and all columns are taken.
  int left = 0, right = columns - 1;
  if (selectionBehavior() != SelectRows) {
    const auto columnAt = [&](int x) {
      const int column = header_->logicalIndexAt(x);
      if (column >= 0) return column;
      // A side beyond the columns counts as the nearest end: the first column on the left, the
      // last one on the right.
      return x < header_->sectionViewportPosition(0) ? 0 : columns - 1;
    };
    left = columnAt(area.left());
    right = columnAt(area.right());
    // Logical columns need not follow the order on screen, so the left side may give the higher
    // number.
    if (left > right) std::swap(left, right);
  }
  const QItemSelection selection(model()->index(int(top), left, rootIndex()),
                                 model()->index(int(bottom), right, rootIndex()));
  selectionModel()->select(selection, command);
}

QRegion CRowView::visualRegionForSelection(const QItemSelection& selection) const {
  const int first = firstVisibleRow();
  const int last = first + pageRows();  // the partly shown row below the page too
  QRegion region;
  for (const QItemSelectionRange& range : selection) {
    if (!range.isValid() || range.parent() != rootIndex()) continue;
    // Cutting each range to the visible rows keeps the region small, even after Select All on a
    // long table.
    const int top = std::max(range.top(), first);
    const int bottom = std::min(range.bottom(), last);
    if (top > bottom) continue;
    const int left = header_->sectionViewportPosition(range.left());
    const int right = header_->sectionViewportPosition(range.right()) + header_->sectionSize(range.right());
    region += QRect(left, rowTop(top), right - left, (bottom - top + 1) * rowHeight_);
  }
  return region;
}

void CRowView::paintEvent(QPaintEvent* event) {
  const int rows = rowCount();
  const int columns = header_->count();
  if (rows == 0 || columns == 0) return;
  QPainter painter(viewport());
  const QRect area = event->rect();
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  const int grid = showGrid_ ? 1 : 0;
  const QColor gridColor = QColor::fromRgba(QRgb(style()->styleHint(QStyle::SH_Table_GridLineColor, &option, this)));
  const QModelIndex current = currentIndex();
  const bool focus = hasFocus() || viewport()->hasFocus();
  const bool enabled = option.state & QStyle::State_Enabled;

  const int first = firstVisibleRow();
  // Only the rows that the event's area touches are painted. The limit to `rows` comes before the
  // cast to int; an area below the last row gives top > bottom, and both loops over the rows do
  // nothing.
  const int top = std::max(first, int(std::min<qint64>(rowAtUnclamped(area.top()), rows)));
  const int bottom = int(std::min<qint64>(rowAtUnclamped(area.bottom()), rows - 1));
  // Grows to the right edge of the painted columns, so that the horizontal grid lines end with the
  // last column and do not run on into the empty space.
  int right = area.left();
  for (int row = top; row <= bottom; ++row) {
    const int y = rowTop(row);
    for (int column = 0; column < columns; ++column) {
      if (header_->isSectionHidden(column)) continue;
      const int x = header_->sectionViewportPosition(column);
      const int width = header_->sectionSize(column);
      // Columns wholly beside the area are skipped before their data is asked for.
      if (x + width <= area.left() || x > area.right()) continue;
      right = std::max(right, x + width);
      const QModelIndex index = model()->index(row, column, rootIndex());
      QStyleOptionViewItem cell = option;
      cell.rect = QRect(x, y, width - grid, rowHeight_ - grid);
      if (selectionModel() && selectionModel()->isSelected(index)) cell.state |= QStyle::State_Selected;
      if (enabled) {
        const bool itemEnabled = model()->flags(index) & Qt::ItemIsEnabled;
        if (!itemEnabled) cell.state &= ~QStyle::State_Enabled;
        cell.palette.setCurrentColorGroup(itemEnabled ? QPalette::Normal : QPalette::Disabled);
      }
      if (index == current && focus) cell.state |= QStyle::State_HasFocus;
      // The row's panel goes first, as the delegate paints the item over it.
      style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &cell, &painter, this);
      itemDelegateForIndex(index)->paint(&painter, cell, index);
    }
  }
  if (grid && bottom >= top) {
    painter.setPen(gridColor);
    const int left = area.left();
    for (int row = top; row <= bottom; ++row) {
      // The pixel left free by the cells: a row of 20 pixels at 40 has its cells on 40 to 58 and
      // the line on 59.
      const int y = rowTop(row) + rowHeight_ - 1;
      painter.drawLine(left, y, right - 1, y);
    }
    const int y0 = rowTop(top);
    const int y1 = rowTop(bottom) + rowHeight_ - 1;
    for (int column = 0; column < columns; ++column) {
      if (header_->isSectionHidden(column)) continue;
      const int x = header_->sectionViewportPosition(column) + header_->sectionSize(column) - 1;
      if (x >= area.left() && x <= area.right()) painter.drawLine(x, y0, x, y1);
    }
  }
}

void CRowView::updateGeometries() {
  // Setting the margins and the header's geometry can bring signals and resizes that lead back
  // here through relayout(); the flag ends such a nested call at once.
  if (inGeometries_) return;
  inGeometries_ = true;
  const int headerHeight = header_->isHidden() ? 0 : header_->sizeHint().height();
  setViewportMargins(0, headerHeight, 0, 0);
  // Read after the margins are set, since they move and shrink the viewport; pageRows() below
  // depends on its new height as well.
  const QRect shown = viewport()->geometry();
  header_->setGeometry(shown.left(), shown.top() - headerHeight, shown.width(), headerHeight);

  const int page = pageRows();
  QScrollBar* vertical = verticalScrollBar();
  vertical->setSingleStep(1);
  vertical->setPageStep(page);
  // With 100 rows and 10 to a page the top row goes from 0 to 90, so the last page is a full one.
  // Fewer rows than a page give an empty range.
  vertical->setRange(0, std::max(0, rowCount() - page));

  QScrollBar* horizontal = horizontalScrollBar();
  horizontal->setSingleStep(std::max(1, header_->defaultSectionSize() / 5));
  horizontal->setPageStep(shown.width());
  horizontal->setRange(0, std::max(0, header_->length() - shown.width()));
  inGeometries_ = false;
  QAbstractItemView::updateGeometries();
}

void CRowView::scrollContentsBy(int dx, int dy) {
  // The header is no part of the viewport and has to be moved along, or its titles would leave
  // their columns.
  if (dx != 0) header_->setOffset(horizontalScrollBar()->value());
  // `dy` counts rows here, as the bar does: three rows down is -3, or -60 pixels with rows of 20.
  const qint64 pixels = qint64(dy) * rowHeight_;
  if (std::abs(pixels) < viewport()->height()) {
    // Less than a viewport's move shifts the picture and repaints only the uncovered strip. Areas
    // still waiting for a repaint are shifted first, or they would be repainted at their old
    // place.
    scrollDirtyRegion(dx, int(pixels));
    viewport()->scroll(dx, int(pixels));
  } else {
    viewport()->update();
  }
}

void CRowView::rowsInserted(const QModelIndex& parent, int start, int end) {
  QAbstractItemView::rowsInserted(parent, start, end);
  updateGeometries();
  // Rows added below the page change only the scroll range, so a table that grows at its end is
  // not repainted each time.
  if (parent == rootIndex() && start <= firstVisibleRow() + pageRows()) viewport()->update();
}

void CRowView::reset() {
  QAbstractItemView::reset();
  relayout();
}

void CRowView::relayout() {
  updateGeometries();
  viewport()->update();
}

void CRowView::fontChanged() {
  // Text height plus 4 pixels, so 16 gives rows of 20. Never below 1, since pageRows() and
  // rowAtUnclamped() divide by it.
  rowHeight_ = std::max(1, fontMetrics().height() + 4);
  relayout();
}

void CRowView::changeEvent(QEvent* event) {
  QAbstractItemView::changeEvent(event);
  // A new style can bring other font metrics, so it is treated like a new font.
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) fontChanged();
}
