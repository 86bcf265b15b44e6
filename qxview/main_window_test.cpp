// The viewer's main window on record files made by harvest from generated
// cards: the overview's numbers are the card's, the tables show the records
// and the instrument's lines, search, plot and the exports work, and
// damaged, cut or foreign files are shown as such.
#include <unistd.h>
#include <QAbstractItemModel>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QObject>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include <fstream>
#include <functional>

#include "qxview/help_dialog.h"
#include "qxview/main_window.h"
#include "qxview/plot_panel.h"
#include "qxview/plot_widget.h"
#include "qxview/record_document.h"
#include "qxview/record_fixture_testing.h"
#include "qxview/viewer_settings.h"
#include "recordfile/mapped_file.h"
#include "recordfile/record_file_testing.h"
#include "repository/qt_test_main.h"
#include "tests/support/temp_dir.h"
#include "ui_main_window.h"
#include "ui_plot_panel.h"

namespace {

// The spy exists before openFile() runs, so a documentReady() emitted during the call is counted
// too. wait() only notices signals that arrive while it waits, hence the look at count() first.
// False means that the file did not open or that its index took longer than 20 seconds.
bool openAndWait(CMainWindow& window, const std::string& path) {
  QSignalSpy ready(&window, &CMainWindow::documentReady);
  if (!window.openFile(QString::fromStdString(path))) return false;
  return ready.count() > 0 || ready.wait(20000);
}

// `row` is a row of the table as it is filtered, not a record number; the tests read column 0 of
// the Records table when they need the number.
QString cell(const QAbstractItemModel* model, int row, int column) {
  return model->data(model->index(row, column)).toString();
}

// Closes the next message box that opens, reporting its text.
void closeNextBox(QString* text) {
  // A message box runs an event loop of its own and blocks its caller, so this is called before
  // the step that opens the box; the timer then fires inside that loop. `text` is written later
  // than this call returns and has to outlive it.
  QTimer::singleShot(0, [text] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
        *text = box->text();
        // The text is taken first, because accepting the box ends its loop and lets the blocked
        // caller go on.
        box->accept();
        return;
      }
    }
    // No box is open yet, so it looks again at the next pass of the event loop, until one is
    // found.
    closeNextBox(text);
  });
}

// Runs one of the window's exports and waits for its end: its outcome, and
// the error in `error`.
bool exportAndWait(CMainWindow& window, const std::function<bool()>& start, QString* error) {
  // Set up before the start, since the export runs in the background and its end may be signalled
  // before the wait below begins.
  QSignalSpy finished(&window, &CMainWindow::exportFinished);
  // A refused start is followed by no exportFinished(), so waiting would only use up the 20
  // seconds.
  if (!start()) {
    *error = QStringLiteral("the export did not start");
    return false;
  }
  // An end already recorded must not be waited for: wait() would look for a second signal and time
  // out.
  if (finished.isEmpty() && !finished.wait(20000)) {
    *error = QStringLiteral("the export did not end");
    return false;
  }
  *error = finished.first().at(1).toString();
  // The arguments keep the order of the signal's declaration: the outcome at 0, the error text at
  // 1.
  return finished.first().at(0).toBool();
}

}  // namespace

// Qt Test runs the private slots as tests, in the order they are declared. Each test that needs a
// window makes its own, while the generated card, the folder and the viewer's settings are shared.
// A test that damages or grows a file therefore works on a copy under another name in the folder,
// and one that changes an option sets it back at its end.
class MainWindowTest : public QObject {
  Q_OBJECT

  TempDir dir_;
  // Holds the record file's path together with the numbers and lines it was generated from, which
  // serve as the expected values. It is filled once by initTestCase() and only read afterwards.
  RecordFixture fixture_;

 private slots:
  // Qt Test calls this before the other slots, and a failure here keeps them from running, so none
  // of them has to check the fixture again.
  void initTestCase() {
    fixture_ = make_record_fixture(dir_.path(), "card.dat");
    QVERIFY2(!fixture_.path.empty(), fixture_.error.c_str());
  }

  void overviewHoldsWhatTheCardRecorded() {
    CMainWindow window;
    QVERIFY(openAndWait(window, fixture_.path));
    // A reference into the open document, good only as long as the window keeps that document; a
    // reload or another openFile() would end it.
    const recordfile::Overview& o = window.document()->overview();
    QCOMPARE(o.kind, recordfile::FileKind::binary);
    QVERIFY(o.has_start && o.has_end);
    // The counts are indexed by the record type's number: 3 is DATA and 4 is CTRL, as the Type
    // column below shows them.
    QCOMPARE(o.type_counts.at(3), fixture_.data_records);
    QCOMPARE(o.type_counts.at(4), fixture_.ctrl_records);
    QCOMPARE(o.data_bytes, fixture_.data_bytes);
    // The sizes are compared first because a failed QCOMPARE leaves the test, which keeps the
    // index in the loop within both lists.
    QCOMPARE(o.sessions.size(), fixture_.session_versions.size());
    for (size_t i = 0; i < o.sessions.size(); ++i) QCOMPARE(o.sessions[i].version, fixture_.session_versions[i]);
    QCOMPARE(o.errors.size(), size_t(1));
    QCOMPARE(o.errors[0].number, fixture_.error_numbers[0]);
    QVERIFY(o.bad_records.empty());
    const QString text = window.form()->overviewBrowser->toPlainText();
    QVERIFY2(text.contains(QStringLiteral("Station A")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("V2.3")) && text.contains(QStringLiteral("V2.4")));
    QVERIFY(text.contains(QStringLiteral("baudrate=9600")));
    // Start, option, comment, the card's records, end.
    const QAbstractItemModel* records = window.form()->recordsView->model();
    // With no filter set, row and record number are the same: records 0 to 2 are start, option and
    // comment, so the card's own records begin at row 3.
    QCOMPARE(uint64_t(records->rowCount()), 3 + fixture_.data_records + fixture_.ctrl_records + 1);
    QCOMPARE(cell(records, 0, 1), QStringLiteral("start"));
    QCOMPARE(cell(records, 3, 1), QStringLiteral("CTRL"));
    QCOMPARE(cell(records, 4, 1), QStringLiteral("CTRL"));
    // CTRL records read as the ascii listing has them.
    QCOMPARE(cell(records, 3, 4), QStringLiteral("(init)"));
    QCOMPARE(cell(records, 4, 4), QStringLiteral("(start V2.3)"));
    // Making a row current is enough to fill the detail pane; it is read right after, without a
    // turn of the event loop.
    window.form()->recordsView->setCurrentIndex(records->index(4, 0));
    QVERIFY(window.form()->detailView->toPlainText().contains(QStringLiteral("(start V2.3)")));
    QCOMPARE(cell(records, 5, 1), QStringLiteral("DATA"));
    QCOMPARE(cell(records, 5, 3), QStringLiteral("ok"));
    // Opening a file also enters it in the recent files, which are kept in the settings and not in
    // the window.
    QVERIFY(viewer_settings::recentFiles().contains(QString::fromStdString(fixture_.path)));
  }

  void filtersShowOneTypeOrOneSession() {
    CMainWindow window;
    QVERIFY(openAndWait(window, fixture_.path));
    Ui::CMainWindow* ui = window.form();
    const QAbstractItemModel* records = ui->recordsView->model();
    // The entry is found by its data, the type number, so the test does not depend on the order of
    // the box. Entry 0 is the one that shows each type.
    ui->typeFilterBox->setCurrentIndex(ui->typeFilterBox->findData(3));
    QCOMPARE(uint64_t(records->rowCount()), fixture_.data_records);
    for (int row : {0, records->rowCount() - 1}) QCOMPARE(cell(records, row, 1), QStringLiteral("DATA"));
    // The second session: its start record, its DATA records, and the end.
    ui->typeFilterBox->setCurrentIndex(0);
    // The fixture has two sessions, so the last entry of the box is the second one.
    ui->sessionFilterBox->setCurrentIndex(ui->sessionFilterBox->count() - 1);
    const recordfile::Overview& o = window.document()->overview();
    // A session runs from its start record up to the next session or the end of the file. If the
    // file had 10 records and the session began at record 6, rows for 6 to 9 would remain, which
    // is 10 - 6 = 4.
    QCOMPARE(uint64_t(records->rowCount()), o.records - o.sessions[1].record);
    QCOMPARE(cell(records, 0, 0), QString::number(o.sessions[1].record));
    ui->recordsView->setCurrentIndex(records->index(0, 0));
    // The 24 in the hex dump is the version byte of V2.4, just as 0x23 is written for V2.3.
    QVERIFY(ui->detailView->toPlainText().contains(QStringLiteral("02 24")));
  }

  // A session's record number on the overview page leads to the record,
  // also when the Type box hides it.
  void overviewLinksGoToTheirRecord() {
    CMainWindow window;
    QVERIFY(openAndWait(window, fixture_.path));
    Ui::CMainWindow* ui = window.form();
    // The target is a CTRL record, so the box at DATA hides it and the link has to bring it back
    // into the table before it can be selected.
    ui->typeFilterBox->setCurrentIndex(ui->typeFilterBox->findData(3));
    const uint64_t start = window.document()->overview().sessions[1].record;
    QVERIFY(ui->overviewBrowser->toHtml().contains(QStringLiteral("record:%1").arg(start)));
    // The signal is emitted directly in place of a mouse click, which tests the window's handling
    // of the link without having to find its place on the page.
    emit ui->overviewBrowser->anchorClicked(QUrl(QStringLiteral("record:%1").arg(start)));
    // The tabs are numbered from 0: Overview, Records, Stream, Plot.
    QCOMPARE(ui->tabWidget->currentIndex(), 1);
    const QAbstractItemModel* records = ui->recordsView->model();
    // The row is taken from the view and turned into a record number through column 0, as the two
    // differ while a filter is on.
    QCOMPARE(cell(records, ui->recordsView->currentIndex().row(), 0), QString::number(start));
    QCOMPARE(cell(records, ui->recordsView->currentIndex().row(), 1), QStringLiteral("CTRL"));
  }

  // The Type box and the table's columns are as wide as their texts; a
  // long path in the status bar does not widen the window.
  void textsAreNotCut() {
    std::string folder = dir_.path();
    // Four folder names of 200 letters give a path of over 800 characters, while each single name
    // stays below the usual limit of 255 bytes.
    for (int i = 0; i < 4; ++i) {
      folder += "/" + std::string(200, char('a' + i));
      QVERIFY(QDir().mkpath(QString::fromStdString(folder)));
    }
    const std::string path = folder + "/card.dat";
    write_file(path, read_file(fixture_.path));
    CMainWindow window;
    // Widths are only meaningful once the window has been shown and laid out.
    window.show();
    QVERIFY(openAndWait(window, path));
    Ui::CMainWindow* ui = window.form();
    // A label asking for room for its whole text would show up here: at just 5 pixels a letter,
    // 800 letters need 4000 pixels, far over the 900 allowed.
    QVERIFY2(window.minimumSizeHint().width() < 900, qPrintable(QString::number(window.minimumSizeHint().width())));
    QVERIFY(window.width() < 1500);
    const QFontMetrics boxFont = ui->typeFilterBox->fontMetrics();
    // A tab's page gets its final layout when it becomes visible, so the tab is changed and the
    // pending events are handled before anything is measured.
    ui->tabWidget->setCurrentIndex(1);
    QApplication::processEvents();
    for (int i = 0; i < ui->typeFilterBox->count(); ++i)
      QVERIFY2(ui->typeFilterBox->width() > boxFont.horizontalAdvance(ui->typeFilterBox->itemText(i)) + 20,
               qPrintable(ui->typeFilterBox->itemText(i)));
    const QFontMetrics tableFont = ui->recordsView->fontMetrics();
    // None of these states occurs in the intact file, so a column fitted only to the rows present,
    // which say "ok", would be too narrow for them.
    for (const char* text : {"mismatch", "past end", "file cut"})
      QVERIFY2(ui->recordsView->columnWidth(3) > tableFont.horizontalAdvance(QLatin1String(text)), text);
    QVERIFY(ui->recordsView->columnWidth(2) > tableFont.horizontalAdvance(QStringLiteral("65535 (65535 in file)")));
  }

  // Go To a file offset selects the record that holds it; Ctrl+C copies
  // the selected rows as the CSV of qx-records.
  void goToAndCopy() {
    CMainWindow window;
    QVERIFY(openAndWait(window, fixture_.path));
    Ui::CMainWindow* ui = window.form();
    const recordfile::RecordIndex& index = window.document()->index();
    const QAbstractItemModel* records = ui->recordsView->model();
    // The first record, one in between and the last one cover both ends of the search by offset.
    for (const uint64_t record : {uint64_t(0), uint64_t(7), index.count() - 1}) {
      // Record 7 is asked for 5 bytes after its start, to show that an offset inside a record
      // finds it as well as its first byte does.
      QVERIFY(window.showOffset(index.offset(record) + (record == 7 ? 5 : 0)));
      QCOMPARE(cell(records, ui->recordsView->currentIndex().row(), 0), QString::number(record));
    }
    // The file's size is the offset just past its last byte, so no record holds it and the call
    // has to refuse.
    QVERIFY(!window.showOffset(uint64_t(window.document()->source().size())));

    // Two selections make a gap: the first replaces what was selected with rows 5 and 6, the
    // second, without the clearing flag, adds row 9.
    ui->recordsView->selectionModel()->select(QItemSelection(records->index(5, 0), records->index(6, 0)),
                                              QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ui->recordsView->selectionModel()->select(records->index(9, 0),
                                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
    ui->copyAction->trigger();
    int status = -1;
    // The console tool's output for the whole file is the reference from which the expected rows
    // are picked.
    const std::string all = run_built("qx-records", {"csv", fixture_.path}, &status);
    QCOMPARE(status, 0);
    const QStringList rows = QString::fromStdString(all).split(QStringLiteral("\r\n"));
    const QString expected = QStringList{rows[0], rows[6], rows[7], rows[10], QString()}.join(QStringLiteral("\r\n"));
    QCOMPARE(QApplication::clipboard()->text(), expected);

    // This also brings the Stream tab to the front, and Copy takes its rows from the table of the
    // current tab.
    QVERIFY(window.showLine(49));
    ui->streamView->selectionModel()->select(ui->streamView->model()->index(49, 0),
                                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ui->copyAction->trigger();
    QVERIFY(QApplication::clipboard()->text().startsWith(QStringLiteral("line,record,session,text\r\n49,")));
  }

  // A file that grows: Reload keeps the tab, the selected record and the
  // plotted field; following, new records appear on their own and a
  // table at its end stays at the end.
  void reloadAndFollowAGrowingFile() {
    const std::string whole = read_file(fixture_.path);
    uint64_t records = 0;
    // Gives the offset where the middle record starts, and the number of records through the
    // pointer. Cutting there leaves whole records only, exactly records / 2 of them.
    const uint64_t half = middle_record_offset(fixture_.path, &records);
    QVERIFY(half > 0);
    const std::string path = dir_.file("growing.dat");
    write_file(path, whole.substr(0, half));
    CMainWindow window;
    QVERIFY(openAndWait(window, path));
    Ui::CMainWindow* ui = window.form();
    const QAbstractItemModel* records0 = ui->recordsView->model();
    QCOMPARE(uint64_t(records0->rowCount()), records / 2);
    QVERIFY(window.showRecord(7));
    CPlotPanel* panel = ui->plotPanel;
    QSignalSpy read(panel, &CPlotPanel::readFinished);
    FieldChoice column;
    column.column = 3;
    // The second argument puts the field on the right axis, a choice that the reload below has to
    // keep.
    panel->addField(column, true);
    QVERIFY(read.wait(20000));
    // Kept for comparison: the field must have more points than this once the file has grown.
    const size_t points = panel->plot()->fields().at(0).series.size();
    ui->tabWidget->setCurrentIndex(1);

    // Adds half of what is left: with `half` at 1000 and 3000 bytes in all, 2000 are written. This
    // may end in the middle of a record, so the test below asks only for more rows and not for an
    // exact number.
    write_file(path, whole.substr(0, half + (whole.size() - half) / 2));
    QSignalSpy ready(&window, &CMainWindow::documentReady);
    window.reload();
    QVERIFY(ready.wait(20000));
    // The model is fetched from the view again, since the pointer taken before the reload belongs
    // to the file as it was then.
    const QAbstractItemModel* records1 = ui->recordsView->model();
    QVERIFY(uint64_t(records1->rowCount()) > records / 2);
    QCOMPARE(ui->tabWidget->currentIndex(), 1);
    QCOMPARE(cell(records1, ui->recordsView->currentIndex().row(), 0), QStringLiteral("7"));
    // The field is read again from the grown file, on its axis.
    QTRY_VERIFY_WITH_TIMEOUT(
        !panel->busy() && panel->plot()->fields().size() == 1 && panel->plot()->fields().at(0).series.size() > points,
        20000);
    QVERIFY(panel->plot()->fields().at(0).rightAxis);
    QCOMPARE(ui->tabWidget->currentIndex(), 1);

    // Following from the last row: the new end is shown as the file grows.
    QVERIFY(window.showRecord(uint64_t(records1->rowCount() - 1)));
    // Turning it on reads the file again at once, although it has not changed; that
    // documentReady() is awaited so that the write below is seen as a change of its own.
    window.setFollowing(true);
    QVERIFY(ready.wait(20000));
    write_file(path, whole);
    QTRY_COMPARE_WITH_TIMEOUT(uint64_t(ui->recordsView->model()->rowCount()), records, 20000);
    // Checked separately from the row count, because the place in the table is restored after the
    // new rows have appeared, and so may come a little later.
    QTRY_COMPARE_WITH_TIMEOUT(ui->recordsView->currentIndex().row(), int(records) - 1, 20000);
  }

  // An instrument that sends UTF-8 reads as UTF-8; View > Text Encoding
  // shows the bytes as Latin-1 or as recorded instead, everywhere.
  void textFollowsTheChosenEncoding() {
    const std::string path = dir_.file("encoding.dat");
    // The strings are broken after \xBC and \xB0 because the next letters, b and C, are hex digits
    // and would be read as part of the escape. C3 BC is ü in UTF-8, while a lone B0 is not valid
    // UTF-8 but is the degree sign in Latin-1, so one line mixes both.
    write_file(path, recordfile::binary_file({{4, recordfile::ctrl_start(0x23)},
                                              {3,
                                               "Stations\xC3\xBC"
                                               "berwachung 21\xB0"
                                               "C\r\n"}},
                                             "site=K\xC3\xB6ln\n"));
    CMainWindow window;
    QVERIFY(openAndWait(window, path));
    Ui::CMainWindow* ui = window.form();
    const QAbstractItemModel* stream = ui->streamView->model();
    const QAbstractItemModel* records = ui->recordsView->model();
    const struct {
      QAction* action;
      QString line;
      QString site;
    } cases[] = {
        {ui->latin1Action, u"StationsÃ¼berwachung 21°C"_qs, u"site=KÃ¶ln"_qs},
        {ui->rawAction, u"Stations\\xC3\\xBCberwachung 21\\xB0C"_qs, u"site=K\\xC3\\xB6ln"_qs},
        {ui->utf8Action, u"Stationsüberwachung 21°C"_qs, u"site=Köln"_qs},
    };
    // UTF-8 comes last in the list, so the setting, which outlasts this window, ends as the other
    // tests expect it. In that mode the lone B0 is still shown as a degree sign.
    for (const auto& c : cases) {
      c.action->trigger();
      // The same model pointers serve for each case: a change of encoding alters the texts in
      // place and does not open the file again.
      QCOMPARE(cell(stream, 0, 3), c.line);
      // Row 4 is the DATA record, after start, option, comment and the CTRL start. A record shows
      // its line end as \r\n in escaped form, whereas the stream's row leaves it out.
      QCOMPARE(cell(records, 4, 4), c.line + u"\\r\\n"_qs);
      QVERIFY2(ui->overviewBrowser->toPlainText().contains(c.site), qPrintable(c.site));
    }
    QCOMPARE(viewer_settings::textEncoding(), recordfile::TextEncoding::utf8);
  }

  void streamShowsTheInstrumentsLines() {
    CMainWindow window;
    QVERIFY(openAndWait(window, fixture_.path));
    const QAbstractItemModel* stream = window.form()->streamView->model();
    QCOMPARE(size_t(stream->rowCount()), fixture_.lines.size());
    for (size_t i = 0; i < fixture_.lines.size(); ++i) {
      QString expected = QString::fromStdString(fixture_.lines[i]);
      // The table shows a tab as the two characters \t, so the expected line is changed in the
      // same way.
      expected.replace(QChar('\t'), QStringLiteral("\\t"));
      QCOMPARE(cell(stream, int(i), 3), expected);
    }
    // The second session's first line is marked.
    const int second = int(fixture_.lines.size() / 2);
    // The mark is the triangle U+25B6 in the session column. With 300 lines in each of the two
    // sessions it belongs on row 300 and must be missing on row 299.
    QVERIFY(cell(stream, second, 2).startsWith(QChar(0x25B6)));
    QVERIFY(!cell(stream, second - 1, 2).startsWith(QChar(0x25B6)));
    QVERIFY(stream->data(stream->index(second, 0), Qt::BackgroundRole).isValid());
  }

  void searchCountsAndWalksTheHits_data() {
    // Qt Test calls the test once for each row added here, and QFETCH reads the values by these
    // column names. The mode is the position in the search bar's mode box.
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("hits");
    // 6 of each session's 300 lines say ERR; every third line ends CR LF.
    QTest::newRow("text") << 0 << "ERR,sensor" << 12;
    // Every third of the 600 lines gives 200.
    QTest::newRow("hex") << 1 << "0d 0a" << 200;
    // The first field is 2 and the second is 009, 019, 029, 039 or 049, which makes 5 lines.
    QTest::newRow("regex") << 2 << "^2,0[0-4]9," << 5;
  }
  void searchCountsAndWalksTheHits() {
    QFETCH(int, mode);
    QFETCH(QString, pattern);
    QFETCH(int, hits);
    CMainWindow window;
    QVERIFY(openAndWait(window, fixture_.path));
    Ui::CMainWindow* ui = window.form();
    ui->searchModeBox->setCurrentIndex(mode);
    // Entry 1 searches the stream's lines; the tests that leave this box alone search the records.
    ui->searchScopeBox->setCurrentIndex(1);
    ui->searchEdit->setText(pattern);
    QSignalSpy finished(&window, &CMainWindow::searchFinished);
    window.startSearch();
    QVERIFY(finished.wait(20000));
    QCOMPARE(finished.first().first().toLongLong(), qint64(hits));
    // The signal reports the count; the label also needs the first hit to be found and shown, so
    // it is polled.
    QTRY_COMPARE(ui->hitCountLabel->text(), QStringLiteral("hit 1 of %1").arg(hits));
    // Only the positions of the text hits are known beforehand, so the other two modes end here.
    if (mode != 0) return;
    // The hits are lines 49, 99, ...: next and previous walk them.
    QTRY_COMPARE(ui->streamView->currentIndex().row(), 49);
    ui->findNextButton->click();
    QTRY_COMPARE(ui->streamView->currentIndex().row(), 99);
    QCOMPARE(ui->hitCountLabel->text(), QStringLiteral("hit 2 of %1").arg(hits));
    ui->findPreviousButton->click();
    QTRY_COMPARE(ui->streamView->currentIndex().row(), 49);
    QCOMPARE(ui->hitCountLabel->text(), QStringLiteral("hit 1 of %1").arg(hits));
  }

  void searchIgnoresCaseWhenAsked() {
    CMainWindow window;
    QVERIFY(openAndWait(window, fixture_.path));
    Ui::CMainWindow* ui = window.form();
    ui->searchScopeBox->setCurrentIndex(1);
    ui->searchEdit->setText(QStringLiteral("err,SENSOR"));
    // The file has "ERR,sensor", so the pattern matches nothing as typed and 12 lines once case is
    // ignored. The end of a search is signalled even with 0 hits, and a new spy in each round
    // keeps first() from returning the earlier count.
    for (const bool ignore : {false, true}) {
      ui->ignoreCaseBox->setChecked(ignore);
      QSignalSpy finished(&window, &CMainWindow::searchFinished);
      window.startSearch();
      QVERIFY(finished.wait(20000));
      QCOMPARE(finished.first().first().toLongLong(), ignore ? 12 : 0);
    }
  }

  // A search in the records keeps the Type and Session filters: hits in
  // the records they hide are passed over, and the hit found is marked in
  // the detail pane's hex and text.
  void searchKeepsTheFiltersAndMarksTheHit() {
    CMainWindow window;
    QVERIFY(openAndWait(window, fixture_.path));
    Ui::CMainWindow* ui = window.form();
    const int lastSession = ui->sessionFilterBox->count() - 1;
    ui->sessionFilterBox->setCurrentIndex(lastSession);
    ui->typeFilterBox->setCurrentIndex(ui->typeFilterBox->findData(3));
    ui->searchEdit->setText(QStringLiteral("ERR"));
    QSignalSpy finished(&window, &CMainWindow::searchFinished);
    window.startSearch();
    QVERIFY(finished.wait(20000));
    // This counts the hits in the whole file, those in hidden records included, which is why the
    // position checked below does not start at 1.
    const qint64 hits = finished.first().first().toLongLong();
    QTRY_VERIFY(ui->hitCountLabel->text().startsWith(QStringLiteral("hit ")));
    QCOMPARE(ui->sessionFilterBox->currentIndex(), lastSession);
    QCOMPARE(ui->typeFilterBox->currentData().toInt(), 3);
    const QAbstractItemModel* records = ui->recordsView->model();
    const uint64_t record = cell(records, ui->recordsView->currentIndex().row(), 0).toULongLong();
    QVERIFY(record >= window.document()->overview().sessions[1].record);
    // Half the hits lie in the first session, before this one.
    const QString label = ui->hitCountLabel->text();
    // The hits of the hidden first session keep their numbers: of 12, six come before, so the
    // first one shown is hit 7. Only the start is compared, as the label may say more after it.
    QVERIFY2(label.startsWith(QStringLiteral("hit %1 of %2").arg(hits / 2 + 1).arg(hits)), qPrintable(label));
    const QList<QTextEdit::ExtraSelection> marks = ui->detailView->extraSelections();
    // One mark lies in the hex part, where ERR is 45 52 52 in ASCII, and two lie in the text.
    QCOMPARE(marks.size(), 3);
    QCOMPARE(marks[0].cursor.selectedText(), QStringLiteral("45 52 52"));
    QCOMPARE(marks[1].cursor.selectedText(), QStringLiteral("ERR"));
    QCOMPARE(marks[2].cursor.selectedText(), QStringLiteral("ERR"));
    // The hits before this one are in hidden records, so stepping back ends in a status message
    // and must leave the Session box as it is.
    ui->findPreviousButton->click();
    QTRY_VERIFY(!ui->statusBar->currentMessage().isEmpty());
    QCOMPARE(ui->sessionFilterBox->currentIndex(), lastSession);
  }

  void aBadSearchSaysWhy() {
    CMainWindow window;
    QVERIFY(openAndWait(window, fixture_.path));
    window.form()->searchModeBox->setCurrentIndex(1);
    // The mode is hex and g is no hex digit. The pattern is refused before any search starts, so
    // the reason is in the label as soon as startSearch() returns and there is no signal to wait
    // for.
    window.form()->searchEdit->setText(QStringLiteral("0g"));
    window.startSearch();
    QVERIFY(!window.form()->hitCountLabel->text().isEmpty());
    QVERIFY(!window.form()->hitCountLabel->text().contains(QStringLiteral("hit")));
  }

  void plotSkipsLinesWhereTheFieldIsNoNumber() {
    CMainWindow window;
    QVERIFY(openAndWait(window, fixture_.path));
    CPlotPanel* panel = window.form()->plotPanel;
    QSignalSpy read(panel, &CPlotPanel::readFinished);
    FieldChoice column;
    // Columns count from 1: in a line whose values are 20.0 and then 1000, column 3 is the 20.0.
    // The pattern below captures the fourth field, the 1000.
    column.column = 3;
    panel->addField(column);
    QVERIFY(read.wait(20000));
    QVERIFY2(read.last().at(0).toBool(), qPrintable(read.last().at(1).toString()));
    FieldChoice pattern;
    pattern.kind = FieldChoice::Pattern;
    pattern.pattern = QStringLiteral("^\\d+,\\d+,[^,]*,(\\d+)");
    pattern.group = 1;
    panel->addField(pattern);
    QVERIFY(read.wait(20000));
    QVERIFY(read.last().at(0).toBool());
    const auto& fields = panel->plot()->fields();
    QCOMPARE(fields.size(), size_t(2));
    // The 12 ERR lines have no number in this place and give no point, in either field.
    QCOMPARE(fields[0].series.size(), fixture_.lines.size() - 12);
    QCOMPARE(fields[1].series.size(), fixture_.lines.size() - 12);
    QCOMPARE(fields[0].series.line(0), 0u);
    QCOMPARE(fields[0].series.value(0), 20.0f);
    QCOMPARE(fields[0].series.line(49), 50u);  // line 49 was skipped
    QCOMPARE(fields[1].series.value(1), 1001.0f);
    QVERIFY(panel->form()->plotInfoLabel->text().contains(QStringLiteral("12 lines skipped")));
    // A click on a point shows its line in the Stream tab.
    emit panel->lineActivated(42);
    QCOMPARE(window.form()->tabWidget->currentWidget(), window.form()->streamTab);
    QCOMPARE(window.form()->streamView->currentIndex().row(), 42);

    FieldChoice bad;
    bad.kind = FieldChoice::Pattern;
    bad.pattern = QStringLiteral("(unclosed");
    // A pattern that does not compile still ends with readFinished(), carrying false and the
    // reason, so a caller waiting for the signal is not left hanging.
    panel->addField(bad);
    QVERIFY(read.wait(20000));
    QVERIFY(!read.last().at(0).toBool());
    QVERIFY(!read.last().at(1).toString().isEmpty());

    // Each value as its line has it ("20.0", not 20 or 20.000000000000001).
    QTemporaryDir out;
    const QString csv = out.filePath(QStringLiteral("fields.csv"));
    QSignalSpy exported(panel, &CPlotPanel::exportFinished);
    panel->exportFields(csv);
    QVERIFY(exported.wait(20000));
    QVERIFY2(exported.last().at(0).toBool(), qPrintable(exported.last().at(1).toString()));
    QFile file(csv);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Splitting at the line feed leaves the carriage return at the end of each row, as the
    // expected rows have it, and an empty piece after the last one.
    const QList<QByteArray> rows = file.readAll().split('\n');
    // Both field names contain a comma and are therefore quoted. The second is the pattern between
    // slashes, followed by its group.
    QCOMPARE(rows[0], QByteArray("line,\"column 3 (,)\",\"/^\\d+,\\d+,[^,]*,(\\d+)/ 1\"\r"));
    QCOMPARE(rows[1], QByteArray("0,20.0,1000\r"));
    QCOMPARE(rows[4], QByteArray("3,20.3,1003\r"));
    // 600 lines less 12 make 588 rows of values; the two pieces around them bring it to 590.
    QCOMPARE(rows.size(), qsizetype(fixture_.lines.size() - 12 + 2));  // the heading, and the empty end
  }

  void recordsExportEqualsTheConsoleTool() {
    CMainWindow window;
    QVERIFY(openAndWait(window, fixture_.path));
    // The export takes the selected rows, so everything is selected to match the tool's output for
    // the whole file.
    window.form()->recordsView->selectAll();
    QTemporaryDir out;
    const QString csv = out.filePath(QStringLiteral("records.csv"));
    QString error;
    QVERIFY2(exportAndWait(
                 window, [&] { return window.exportRecords(csv); }, &error),
             qPrintable(error));
    int status = -1;
    const std::string expected = run_built("qx-records", {"csv", fixture_.path}, &status);
    QCOMPARE(status, 0);
    QCOMPARE(read_file(csv.toStdString()), expected);

    const QString lines = out.filePath(QStringLiteral("lines.csv"));
    QVERIFY2(exportAndWait(
                 window, [&] { return window.exportLines(lines); }, &error),
             qPrintable(error));
    const std::string expectedLines = run_built("qx-records", {"lines", "--csv", fixture_.path}, &status);
    QCOMPARE(status, 0);
    QCOMPARE(read_file(lines.toStdString()), expectedLines);
    // rfind() from position 0 tests for a prefix. It also rules out that the two outputs were
    // equal only because both were empty.
    QVERIFY(expectedLines.rfind("line,record,session,text\r\n", 0) == 0);
  }

  // With the Type box at DATA the selected rows are DATA records only, and
  // the spreadsheet-safe export keeps a cell from reading as a formula.
  void exportsTakeTheRowsShownAndGuardFormulas() {
    const std::string path = dir_.file("formula.dat");
    // Start, option and comment come before these, so they are records 3 to 7: the DATA records
    // have the numbers 4, 6 and 7, with the CTRL error, record 5, among them.
    write_file(path, recordfile::binary_file({{4, recordfile::ctrl_start(0x23)},
                                              {3, "=1+2\r\n"},
                                              {4, recordfile::ctrl_error(1)},
                                              {3, "@sum\r\n"},
                                              {3, "plain\r\n"}}));
    CMainWindow window;
    QVERIFY(openAndWait(window, path));
    Ui::CMainWindow* ui = window.form();
    ui->typeFilterBox->setCurrentIndex(ui->typeFilterBox->findData(3));
    const QAbstractItemModel* records = ui->recordsView->model();
    QCOMPARE(records->rowCount(), 3);
    // The first two rows shown are records 4 and 6. Record 5 lies between them in the file but is
    // hidden, so the export must not treat the selection as one run of records.
    ui->recordsView->selectionModel()->select(QItemSelection(records->index(0, 0), records->index(1, 0)),
                                              QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QTemporaryDir out;
    const QString csv = out.filePath(QStringLiteral("records.csv"));
    QString error;
    QVERIFY2(exportAndWait(
                 window, [&] { return window.exportRecords(csv); }, &error),
             qPrintable(error));
    // Each of the two has 6 bytes with its line end, and the CR and LF appear as two dots.
    QCOMPARE(read_file(csv.toStdString()),
             std::string("number,type,length,crc_ok,data\r\n4,3,6,1,=1+2..\r\n6,3,6,1,@sum..\r\n"));
    // An apostrophe now stands before cells beginning with = or @. The length column still says 6,
    // as it gives the record's length and not the cell's.
    ui->spreadsheetAction->setChecked(true);
    QVERIFY2(exportAndWait(
                 window, [&] { return window.exportRecords(csv); }, &error),
             qPrintable(error));
    QCOMPARE(read_file(csv.toStdString()),
             std::string("number,type,length,crc_ok,data\r\n4,3,6,1,'=1+2..\r\n6,3,6,1,'@sum..\r\n"));
    // Copy Rows as CSV takes the same rows.
    ui->copyAction->trigger();
    // The copy follows the same option as the export, so the apostrophes are on the clipboard too.
    QCOMPARE(QApplication::clipboard()->text(),
             QStringLiteral("number,type,length,crc_ok,data\r\n4,3,6,1,'=1+2..\r\n6,3,6,1,'@sum..\r\n"));
    ui->spreadsheetAction->setChecked(false);
  }

  void damagedFilesAreMarked() {
    // A DATA byte changed (CRC mismatch), and the file cut inside the data
    // of its last DATA record (a length past the end).
    std::string bytes = read_file(fixture_.path);
    const std::string damaged = dir_.file("damaged.dat");
    const size_t data = bytes.find("1,010,");
    QVERIFY(data != std::string::npos);
    // Position 2 is the first digit after the comma, so 010 becomes 910. The length stays the same
    // and the record's structure holds; only its checksum no longer fits.
    bytes[data + 2] = '9';
    uint64_t last_data = 0;
    {
      recordfile::MappedFile::Opened opened = recordfile::MappedFile::open(fixture_.path);
      QVERIFY(opened.file);
      recordfile::RecordIndex index(*opened.file, recordfile::FileKind::binary);
      index.build();
      recordfile::RecordInfo info;
      // The last record is the end of the file, so the one before it, at count() - 2, is the last
      // DATA record; the type is checked to be sure of it.
      QVERIFY(index.info(index.count() - 2, &info));
      QCOMPARE(info.type, uint16_t(3));
      QVERIFY(info.length >= 2);
      // The data begins 10 bytes after the record's start. With an offset of 1000 and a length of
      // 40 the cut is at 1030, which leaves 20 of the 40 bytes. The check for a length of 2 or
      // more ensures that the cut falls inside the data.
      last_data = info.offset + 10 + info.length / 2;
    }
    write_file(damaged, bytes.substr(0, last_data));
    CMainWindow window;
    QVERIFY(openAndWait(window, damaged));
    const recordfile::Overview& o = window.document()->overview();
    // Each damage is counted under its own heading: the record that was cut counts as past the end
    // and not as a second mismatch.
    QCOMPARE(o.crc_mismatches, uint64_t(1));
    QCOMPARE(o.past_end, uint64_t(1));
    QVERIFY(!o.has_end);
    const QString text = window.form()->overviewBrowser->toPlainText();
    QVERIFY(text.contains(QStringLiteral("no end-of-file record")));
    const QAbstractItemModel* records = window.form()->recordsView->model();
    // The mismatch comes first in the file and so first among the bad records. Without a filter
    // its record number is also its row.
    QCOMPARE(cell(records, int(o.bad_records[0].record), 3), QStringLiteral("mismatch"));
    QCOMPARE(cell(records, records->rowCount() - 1, 3), QStringLiteral("past end"));
  }

  void otherFilesShowTheirStream() {
    const std::string raw = dir_.file("plain.txt");
    write_file(raw, "no record file\r\n1,2,3\n");
    CMainWindow window;
    QVERIFY(openAndWait(window, raw));
    QCOMPARE(window.document()->kind(), recordfile::FileKind::raw);
    // A raw file has no records, so that tab is disabled and the window moves on to the stream.
    QVERIFY(!window.form()->tabWidget->isTabEnabled(1));
    QCOMPARE(window.form()->tabWidget->currentIndex(), 2);
    const QAbstractItemModel* stream = window.form()->streamView->model();
    // Both kinds of line end count, CR LF on the first line and LF alone on the second.
    QCOMPARE(stream->rowCount(), 2);
    QCOMPARE(cell(stream, 1, 3), QStringLiteral("1,2,3"));

    QString message;
    // Has to come before openFile(), which does not return until its message box is closed.
    closeNextBox(&message);
    QVERIFY(!window.openFile(QString::fromStdString(dir_.file("missing.dat"))));
    QVERIFY2(message.contains(QStringLiteral("missing.dat")), qPrintable(message));
    // The file shown before is closed even though the new one failed to open, so document() is
    // null afterwards and callers have to allow for that.
    QVERIFY(window.document() == nullptr);
  }

  void aFileCutWhileOpenIsShownAsCut() {
    const std::string path = dir_.file("cut.dat");
    write_file(path, read_file(fixture_.path));
    CMainWindow window;
    QVERIFY(openAndWait(window, path));
    // The window has already indexed the whole file and keeps its rows, so they now point past the
    // file's end. Reading mapped memory there would raise SIGBUS, so the cut has to be noticed
    // before the bytes are touched.
    QVERIFY(::truncate(path.c_str(), 100) == 0);
    const QAbstractItemModel* records = window.form()->recordsView->model();
    // The last row is the end record; the one before it is the last DATA record, far beyond the
    // 100 bytes left.
    const int last = records->rowCount() - 2;
    QCOMPARE(cell(records, last, 3), QStringLiteral("file cut"));
    window.form()->recordsView->setCurrentIndex(records->index(last, 0));
    QVERIFY(window.form()->detailView->toPlainText().contains(QStringLiteral("cut")));
    // The stream's lines past the cut are no longer there to read.
    const QAbstractItemModel* stream = window.form()->streamView->model();
    // The text does not matter, only that the read returns.
    cell(stream, stream->rowCount() - 1, 3);
    // An export of the cut file fails, says why, and leaves no file.
    QString error, message;
    closeNextBox(&message);
    const QString csv = QString::fromStdString(dir_.file("cut.csv"));
    // exportAndWait() also returns false when the export did not start, so the error has to
    // mention the cut to show that it failed while running.
    QVERIFY(!exportAndWait(
        window, [&] { return window.exportLines(csv); }, &error));
    QVERIFY2(error.contains(QStringLiteral("cut")), qPrintable(error));
    // The message box and the signal give the same reason.
    QCOMPARE(message, error);
    QVERIFY(!QFile::exists(csv));
  }

  // A file dropped on the window opens, and goes to the top of Open Recent.
  void aDroppedFileOpens() {
    CMainWindow window;
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(fixture_.path))});
    // In a real drag the drop only follows if this event was accepted. The events hold a pointer
    // to `data`, which therefore has to live until the drop has been handled.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    QVERIFY(enter.isAccepted());
    QSignalSpy ready(&window, &CMainWindow::documentReady);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &drop);
    // The window shows no file yet, so the drop opens here; otherwise a new window would take it
    // and this spy would see nothing.
    QVERIFY(ready.wait(20000));
    QCOMPARE(window.document()->path(), QString::fromStdString(fixture_.path));
    const QList<QAction*> recent = window.form()->recentMenu->actions();
    QVERIFY(!recent.isEmpty());
    // Only the end is compared, as the menu may put something before the path.
    QVERIFY(recent.first()->text().endsWith(QString::fromStdString(fixture_.path)));
  }

  // F1 shows the help inside the program, at the section of the tab.
  void helpOpensAtTheTabsSection() {
    CMainWindow window;
    window.show();
    window.form()->tabWidget->setCurrentIndex(3);
    window.form()->helpAction->trigger();
    // The dialog is found as a child of the window, and it counts as visible only because the
    // window itself has been shown.
    CHelpDialog* help = window.findChild<CHelpDialog*>();
    QVERIFY(help && help->isVisible());
    QVERIFY(help->currentText().contains(QStringLiteral("Add Field")));
  }

  void theLastFieldChoiceIsKept() {
    FieldChoice choice;
    choice.kind = FieldChoice::Pattern;
    choice.pattern = QStringLiteral("T=([0-9.]+)");
    choice.group = 1;
    // Delimiter and column play no part in a pattern, yet they are set here to check that they are
    // kept along with it.
    choice.delimiter = FieldChoice::Tab;
    choice.column = 4;
    viewer_settings::setLastFieldChoice(choice);
    const FieldChoice back = viewer_settings::lastFieldChoice();
    QCOMPARE(back.kind, choice.kind);
    QCOMPARE(back.pattern, choice.pattern);
    QCOMPARE(back.group, choice.group);
    QCOMPARE(back.delimiter, choice.delimiter);
    QCOMPARE(back.column, choice.column);
  }
};

// Supplies the program's main(). The class is defined in a .cpp file with Q_OBJECT, so the code
// moc generates for it has to be included after it, or the link fails.
QX_QT_TEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
