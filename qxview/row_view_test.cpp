// The light row view over a model of millions of rows: places and hit tests
// agree far down, scrollTo's hints, selection of whole rows by mouse and
// keys, and painting asks only for the rows in view.
#include <QAbstractTableModel>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QObject>
#include <QScrollBar>
#include <QTest>
#include <algorithm>
#include <climits>

#include "qxview/row_view.h"
#include "repository/qt_test_main.h"

namespace {

// Rows without end that cost nothing; remembers which rows were drawn.
class ManyRowsModel : public QAbstractTableModel {
 public:
  explicit ManyRowsModel(int rows) : rows_(rows) {}
  int rowCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : rows_; }
  int columnCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : 3; }
  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DisplayRole) return {};
    lowestAsked = std::min(lowestAsked, index.row());
    highestAsked = std::max(highestAsked, index.row());
    return QStringLiteral("%1:%2").arg(index.row()).arg(index.column());
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) return QStringLiteral("Column %1").arg(section);
    return {};
  }
  void grow(int rows) {
    beginInsertRows(QModelIndex(), rows_, rows_ + rows - 1);
    rows_ += rows;
    endInsertRows();
  }
  void forgetAsked() {
    lowestAsked = INT_MAX;
    highestAsked = -1;
  }

  mutable int lowestAsked = INT_MAX;
  mutable int highestAsked = -1;

 private:
  int rows_;
};

constexpr int kRows = 5'000'000;

QList<int> selectedRowNumbers(const CRowView& view) {
  QList<int> rows;
  for (const QModelIndex& index : view.selectionModel()->selectedRows()) rows << index.row();
  std::sort(rows.begin(), rows.end());
  return rows;
}

}  // namespace

class RowViewTest : public QObject {
  Q_OBJECT

  ManyRowsModel* model_ = nullptr;
  CRowView* view_ = nullptr;

  QPoint centerOf(int row, int column = 1) const { return view_->visualRect(model_->index(row, column)).center(); }

 private slots:
  void init() {
    model_ = new ManyRowsModel(kRows);
    view_ = new CRowView;
    view_->setModel(model_);
    view_->resize(400, 300);
    view_->show();
    QVERIFY(QTest::qWaitForWindowExposed(view_));
    view_->setFocus();
  }
  void cleanup() {
    delete view_;
    delete model_;
  }

  void placesAndHitsAgreeFarDown() {
    const int page = view_->viewport()->height() / view_->rowHeight();
    QScrollBar* bar = view_->verticalScrollBar();
    QCOMPARE(bar->maximum(), kRows - page);
    QCOMPARE(bar->pageStep(), page);

    const QModelIndex far = model_->index(4'321'000, 2);
    view_->scrollTo(far, QAbstractItemView::PositionAtTop);
    QCOMPARE(view_->firstVisibleRow(), 4'321'000);
    const QRect rect = view_->visualRect(far);
    QCOMPARE(rect.top(), 0);
    QCOMPARE(rect.height(), view_->rowHeight() - 1);  // less the grid line
    for (int row : {4'321'000, 4'321'001, 4'321'000 + page - 1}) {
      for (int column : {0, 1, 2}) {
        const QModelIndex index = model_->index(row, column);
        QCOMPARE(view_->indexAt(view_->visualRect(index).center()), index);
        QCOMPARE(view_->indexAt(view_->visualRect(index).topLeft()), index);
      }
    }
    // Above the top row, below the last row, right of the columns: nothing.
    view_->scrollTo(model_->index(kRows - 1, 0));
    QCOMPARE(view_->firstVisibleRow(), kRows - page);
    QVERIFY(!view_->indexAt(QPoint(5, page * view_->rowHeight() + 1)).isValid());
    QCOMPARE(view_->rowAt(-1), kRows - page - 1);

    // Columns follow the header: a wider first column moves the others, the
    // last one stretches to the right edge.
    const int before = view_->visualRect(model_->index(0, 1)).left();
    view_->setColumnWidth(0, view_->columnWidth(0) + 40);
    QCOMPARE(view_->visualRect(model_->index(0, 1)).left(), before + 40);
    const QRect last = view_->visualRect(model_->index(kRows - 1, 2));
    QCOMPARE(last.right() + 1, view_->viewport()->width() - 1);
  }

  void scrollToHonoursItsHint() {
    const int page = view_->viewport()->height() / view_->rowHeight();
    struct Case {
      QAbstractItemView::ScrollHint hint;
      int row;
      int firstShown;
    };
    // From the top of the file each time.
    const Case cases[] = {
        {QAbstractItemView::EnsureVisible, 3, 0},  // already in view: no move
        {QAbstractItemView::EnsureVisible, 1'000'000, 1'000'000 - page + 1},
        {QAbstractItemView::PositionAtTop, 2'000'000, 2'000'000},
        {QAbstractItemView::PositionAtBottom, 2'000'000, 2'000'000 - page + 1},
        {QAbstractItemView::PositionAtCenter, 2'000'000, 2'000'000 - page / 2},
        {QAbstractItemView::PositionAtTop, kRows - 1, kRows - page},  // the end stops it
    };
    for (const Case& c : cases) {
      view_->verticalScrollBar()->setValue(0);
      view_->scrollTo(model_->index(c.row, 0), c.hint);
      QCOMPARE(view_->firstVisibleRow(), c.firstShown);
    }
    // Scrolling up to a row above the view puts it at the top.
    view_->scrollTo(model_->index(1'500'000, 0));
    QCOMPARE(view_->firstVisibleRow(), 1'500'000);
  }

  void paintingReadsOnlyTheVisibleRows() {
    view_->scrollTo(model_->index(3'000'000, 0), QAbstractItemView::PositionAtTop);
    model_->forgetAsked();
    view_->viewport()->repaint();
    const int page = view_->viewport()->height() / view_->rowHeight();
    QCOMPARE(model_->lowestAsked, 3'000'000);
    QVERIFY(model_->highestAsked >= 3'000'000 + page - 1);
    QVERIFY(model_->highestAsked <= 3'000'000 + page);
  }

  void mouseSelectsWholeRows() {
    QWidget* viewport = view_->viewport();
    view_->scrollTo(model_->index(2'000'000, 0), QAbstractItemView::PositionAtTop);
    QTest::mouseClick(viewport, Qt::LeftButton, {}, centerOf(2'000'002));
    QCOMPARE(selectedRowNumbers(*view_), QList<int>{2'000'002});
    QCOMPARE(view_->currentIndex().row(), 2'000'002);

    // Shift+click after scrolling on: the range from the row first clicked,
    // which is out of view by now.
    view_->scrollTo(model_->index(2'000'040, 0), QAbstractItemView::PositionAtTop);
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, centerOf(2'000'041));
    QList<int> range;
    for (int row = 2'000'002; row <= 2'000'041; ++row) range << row;
    QCOMPARE(selectedRowNumbers(*view_), range);

    // Ctrl+click adds a row and takes it away again.
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier, centerOf(2'000'045, 0));
    QCOMPARE(selectedRowNumbers(*view_).size(), range.size() + 1);
    QVERIFY(view_->selectionModel()->isRowSelected(2'000'045, QModelIndex()));
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier, centerOf(2'000'045, 0));
    QCOMPARE(selectedRowNumbers(*view_), range);

    // A plain click keeps only its row.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, centerOf(2'000'043));
    QCOMPARE(selectedRowNumbers(*view_), QList<int>{2'000'043});
  }

  void keysMoveAndExtendTheSelection() {
    const int page = view_->viewport()->height() / view_->rowHeight();
    view_->setCurrentIndex(model_->index(10, 1));
    QTest::keyClick(view_, Qt::Key_Down);
    QCOMPARE(view_->currentIndex().row(), 11);
    QTest::keyClick(view_, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(view_, Qt::Key_Down, Qt::ShiftModifier);
    QCOMPARE(selectedRowNumbers(*view_), (QList<int>{11, 12, 13}));
    QTest::keyClick(view_, Qt::Key_Up);
    QCOMPARE(selectedRowNumbers(*view_), QList<int>{12});

    QTest::keyClick(view_, Qt::Key_PageDown);
    QCOMPARE(view_->currentIndex().row(), 12 + page);
    QTest::keyClick(view_, Qt::Key_PageUp);
    QTest::keyClick(view_, Qt::Key_PageUp);
    QCOMPARE(view_->currentIndex().row(), 0);  // stops at the first row

    QTest::keyClick(view_, Qt::Key_End);
    QCOMPARE(view_->currentIndex().row(), kRows - 1);
    QCOMPARE(view_->firstVisibleRow(), kRows - page);  // scrolled into view
    QCOMPARE(view_->currentIndex().column(), 1);
    QTest::keyClick(view_, Qt::Key_Down);
    QCOMPARE(view_->currentIndex().row(), kRows - 1);
    QTest::keyClick(view_, Qt::Key_Home, Qt::ShiftModifier);
    QCOMPARE(view_->currentIndex().row(), 0);
    QCOMPARE(view_->firstVisibleRow(), 0);
    QCOMPARE(view_->selectionModel()->selection().size(), 1);
    QCOMPARE(view_->selectionModel()->selection().first().height(), kRows);

    QTest::keyClick(view_, Qt::Key_Right);
    QCOMPARE(view_->currentIndex().column(), 2);
    QCOMPARE(view_->currentIndex().row(), 0);

    view_->clearSelection();
    QTest::keyClick(view_, Qt::Key_A, Qt::ControlModifier);
    const QItemSelection all = view_->selectionModel()->selection();
    QCOMPARE(all.size(), 1);
    QCOMPARE(all.first().top(), 0);
    QCOMPARE(all.first().bottom(), kRows - 1);
    QCOMPARE(all.first().width(), 3);
  }

  void emptyAndGrowingModels() {
    // No model, then an empty one: nothing to draw or to hit, keys do nothing.
    CRowView empty;
    empty.resize(200, 100);
    empty.show();
    QVERIFY(QTest::qWaitForWindowExposed(&empty));
    empty.viewport()->repaint();
    QVERIFY(!empty.indexAt(QPoint(10, 10)).isValid());
    ManyRowsModel none(0);
    empty.setModel(&none);
    empty.viewport()->repaint();
    QTest::keyClick(&empty, Qt::Key_Down);
    QVERIFY(!empty.currentIndex().isValid());
    QCOMPARE(empty.verticalScrollBar()->maximum(), 0);
    // Rows coming in, as while a file is indexed, reach the scroll bar.
    none.grow(1'000'000);
    QCOMPARE(empty.verticalScrollBar()->maximum(), 1'000'000 - empty.verticalScrollBar()->pageStep());
    empty.scrollTo(none.index(999'999, 0));
    QCOMPARE(empty.rowAt(empty.viewport()->height() / empty.rowHeight() * empty.rowHeight() - 1), 999'999);
    empty.setModel(nullptr);
    QCOMPARE(empty.horizontalHeader()->count(), 0);
  }
};

QX_QT_TEST_MAIN(RowViewTest)
#include "row_view_test.moc"
