/*
 * Runs the main window around one open document. Opening builds the table models, the search and
 * the exporter on a new document and starts its reading, whose signals then fill the tables, the
 * overview, the filter boxes and at last the plot. closeDocument takes these users down before the
 * document they point into. A reload is an open that keeps the plot: reload() notes the user's
 * place and restorePlace() applies it once the reading has finished. What cannot be done during a
 * reading or an export waits in reloadPending_ or pendingExport_.
 */
#include "qxview/main_window.h"

#include <QActionGroup>
#include <QClipboard>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <utility>

#include "qxview/elided_label.h"
#include "qxview/go_to_dialog.h"
#include "qxview/help_dialog.h"
#include "qxview/overview_page.h"
#include "qxview/plot_panel.h"
#include "qxview/plot_widget.h"
#include "qxview/record_detail.h"
#include "qxview/record_document.h"
#include "qxview/record_exporter.h"
#include "qxview/records_model.h"
#include "qxview/row_view.h"
#include "qxview/search_bar.h"
#include "qxview/session_list_model.h"
#include "qxview/stream_model.h"
#include "repository/CPersistentScreenPos.h"
#include "repository/CVersionInfo.h"
#include "ui_main_window.h"

using recordfile::FileKind;

namespace {

// The constructor restores the window's position under this name and closeEvent saves it, so both
// must use the same one.
const QString kWindowPosition = QStringLiteral("Main");

// The values are used as indexes into the tab widget and follow the order of kSections in
// showHelp, so a tab that is moved or added has to be changed in all three places.
enum Tab { OverviewTab, RecordsTab, StreamTab, PlotTab };

}  // namespace

// Builds what lasts as long as the window. The models, the exporter and the connections to a
// document are made anew in open() for each file.
CMainWindow::CMainWindow(QWidget* parent) : QMainWindow(parent), ui(new Ui::CMainWindow) {
  ui->setupUi(this);
  indexBar_ = new QProgressBar(this);
  indexBar_->setMaximumWidth(200);
  indexBar_->setVisible(false);
  fileLabel_ = new CElidedLabel(this);
  statusBar()->addWidget(fileLabel_, 1);
  statusBar()->addPermanentWidget(indexBar_);
  ui->recordsSplitter->setStretchFactor(0, 3);
  ui->recordsSplitter->setStretchFactor(1, 1);
  ui->detailView->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  // With application scope the shortcut also works while another window of the program, such as a
  // dialog, has the focus.
  ui->helpAction->setShortcutContext(Qt::ApplicationShortcut);

  connect(ui->openAction, &QAction::triggered, this, &CMainWindow::chooseFile);
  connect(ui->closeAction, &QAction::triggered, this, &CMainWindow::close);
  // Closing the windows, rather than quitting outright, lets each one run its closeEvent, which
  // saves the position and closes the document.
  connect(ui->quitAction, &QAction::triggered, qApp, &QApplication::closeAllWindows);
  connect(ui->exportRecordsAction, &QAction::triggered, this, &CMainWindow::exportRecordsChosen);
  connect(ui->exportLinesAction, &QAction::triggered, this, &CMainWindow::exportLinesChosen);
  connect(ui->exportFieldsAction, &QAction::triggered, this, &CMainWindow::exportFieldsChosen);
  // A failure without a text is passed over in silence; only one that brings a reason opens a
  // message box.
  connect(ui->plotPanel, &CPlotPanel::exportFinished, this, [this](bool ok, const QString& error) {
    if (!ok && !error.isEmpty()) QMessageBox::warning(this, tr("Record Viewer"), error);
  });
  connect(ui->exportPngAction, &QAction::triggered, this, &CMainWindow::exportPngChosen);
  connect(ui->exportSvgAction, &QAction::triggered, this, &CMainWindow::exportSvgChosen);
  searchBar_ = new CSearchBar({ui->searchEdit, ui->searchModeBox, ui->searchScopeBox, ui->ignoreCaseBox,
                               ui->findPreviousButton, ui->findNextButton, ui->searchProgress, ui->hitCountLabel},
                              this);
  connect(ui->findAction, &QAction::triggered, searchBar_, &CSearchBar::focusSearch);
  connect(ui->findNextAction, &QAction::triggered, searchBar_, &CSearchBar::findNext);
  connect(ui->findPreviousAction, &QAction::triggered, searchBar_, &CSearchBar::findPrevious);
  connect(searchBar_, &CSearchBar::recordHitFound, this, [this](quint64 record) {
    showRecord(record);
    showSelectedRecord();  // the hit's bytes marked, also in the record shown before
  });
  connect(searchBar_, &CSearchBar::lineHitFound, this, &CMainWindow::showLine);
  connect(searchBar_, &CSearchBar::message, statusBar(), &QStatusBar::showMessage);
  connect(searchBar_, &CSearchBar::searchFinished, this, &CMainWindow::searchFinished);
  connect(ui->copyAction, &QAction::triggered, this, &CMainWindow::copyRows);
  connect(ui->goToAction, &QAction::triggered, this, &CMainWindow::chooseGoTo);
  connect(ui->addFieldAction, &QAction::triggered, ui->plotPanel, &CPlotPanel::chooseField);
  connect(ui->timeAxisAction, &QAction::triggered, ui->plotPanel, &CPlotPanel::chooseTimeAxis);
  connect(ui->clearFieldsAction, &QAction::triggered, ui->plotPanel, &CPlotPanel::clearFields);
  connect(ui->showAllAction, &QAction::triggered, ui->plotPanel->plot(), &CPlotWidget::showAll);
  connect(ui->plotPanel, &CPlotPanel::fieldsChanged, this, &CMainWindow::updateActions);
  connect(ui->plotPanel, &CPlotPanel::readFinished, this, &CMainWindow::fieldRead);
  connect(ui->plotPanel, &CPlotPanel::lineActivated, this, &CMainWindow::showLine);
  connect(ui->helpAction, &QAction::triggered, this, &CMainWindow::showHelp);
  connect(ui->aboutAction, &QAction::triggered, this, &CMainWindow::showAbout);
  // A link that names no record gives nullopt and is ignored.
  connect(ui->overviewBrowser, &QTextBrowser::anchorClicked, this, [this](const QUrl& link) {
    if (const std::optional<uint64_t> record = overviewLinkRecord(link.toString())) showRecord(*record);
  });
  connect(ui->typeFilterBox, &QComboBox::currentIndexChanged, this, &CMainWindow::filterChanged);
  connect(ui->sessionFilterBox, &QComboBox::currentIndexChanged, this, &CMainWindow::filterChanged);

  sessionList_ = new CSessionListModel(this);
  // The connections above are already live, so filling the box may call filterChanged; that
  // returns at once while there is no document.
  ui->sessionFilterBox->setModel(sessionList_);
  watcher_ = new QFileSystemWatcher(this);
  connect(watcher_, &QFileSystemWatcher::fileChanged, this, &CMainWindow::fileChangedOnDisk);
  // A file that harvest writes changes many times a second: following, it
  // is read again at most every half second, and only once the reading
  // before has finished.
  followTimer_ = new QTimer(this);
  followTimer_->setSingleShot(true);
  followTimer_->setInterval(500);
  connect(followTimer_, &QTimer::timeout, this, &CMainWindow::reload);
  // Following, the file's size is also looked at every second, as tail -f
  // does: a watch can miss a change (a file replaced while it is opened
  // again, a network file system).
  pollTimer_ = new QTimer(this);
  pollTimer_->setInterval(1000);
  // Nothing is compared while a document is still being read or a reload is already due. Otherwise
  // a size that differs from the one the document was opened with starts the same half-second
  // timer as the watcher does.
  connect(pollTimer_, &QTimer::timeout, this, [this] {
    if (document_ && document_->ready() && !followTimer_->isActive() &&
        QFileInfo(document_->path()).size() != qint64(document_->source().size()))
      followTimer_->start();
  });
  // The group is exclusive, so choosing one encoding unchecks the other two.
  auto* encodings = new QActionGroup(this);
  for (QAction* action : {ui->utf8Action, ui->latin1Action, ui->rawAction}) encodings->addAction(action);
  encoding_ = viewer_settings::textEncoding();
  // Each action carries its encoding as an int, which lets one handler serve all three and lets
  // setEncoding find the action to check.
  ui->utf8Action->setData(int(recordfile::TextEncoding::utf8));
  ui->latin1Action->setData(int(recordfile::TextEncoding::latin1));
  ui->rawAction->setData(int(recordfile::TextEncoding::raw));
  for (QAction* action : encodings->actions())
    action->setChecked(recordfile::TextEncoding(action->data().toInt()) == encoding_);
  // The group's triggered signal comes from a user's choice and not from setChecked, so marking
  // the current encoding does not call setEncoding.
  connect(encodings, &QActionGroup::triggered, this,
          [this](QAction* action) { setEncoding(recordfile::TextEncoding(action->data().toInt())); });
  // Checked before toggled is connected, so that reading the stored setting does not write it
  // back.
  ui->spreadsheetAction->setChecked(viewer_settings::spreadsheetSafe());
  connect(ui->spreadsheetAction, &QAction::toggled, this, [](bool on) { viewer_settings::setSpreadsheetSafe(on); });
  connect(ui->reloadAction, &QAction::triggered, this, &CMainWindow::reload);
  connect(ui->followAction, &QAction::toggled, this, &CMainWindow::setFollowing);

  ui->overviewBrowser->setHtml(tr("<p>Open a record file with <b>File &gt; Open</b>, or drop one here.</p>"));
  nsKORRepository::CPersistentScreenPos(kWindowPosition).RestorePosition(this);
  updateRecentMenu();
  updateActions();
}

// The models and the exporter are children of the window, and Qt deletes children only after
// members such as document_ have gone. Closing here removes them while the document they refer to
// still exists.
CMainWindow::~CMainWindow() { closeDocument(); }

// Takes the document's users down before the document itself. It may be called with nothing open,
// and is called twice when a window is closed and then destroyed; every step copes with parts that
// are already gone. With keepPlot, as in a reload, a complete document is moved to previous_ for
// the plot instead of being freed.
void CMainWindow::closeDocument(bool keepPlot) {
  // An export that waits for the reading survives a reload, as it is to run on the new document,
  // but not the opening of another file.
  if (!keepPlot) pendingExport_ = nullptr;
  place_.reset();
  // The search bar holds both the document and the records model, so it lets go before either is
  // deleted.
  searchBar_->setDocument(nullptr, nullptr);
  delete exporter_;
  exporter_ = nullptr;
  // The views are detached first, so that neither is left with a model that is being deleted.
  ui->recordsView->setModel(nullptr);
  ui->streamView->setModel(nullptr);
  delete recordsModel_;
  recordsModel_ = nullptr;
  delete streamModel_;
  streamModel_ = nullptr;
  if (keepPlot && document_ && document_->ready()) {
    // The plot reads its fields again from the new document once it is
    // complete; until then it keeps the old one, and hears nothing more of it.
    document_->disconnect(this);
    previous_ = std::move(document_);
  } else {
    // If a reload is cut short, the plot may still be using previous_, so it gives up its document
    // before previous_ is freed.
    ui->plotPanel->setDocument(nullptr);
    previous_.reset();
  }
  ui->detailView->clear();
  // Qt prints a warning when removePaths is given an empty list.
  if (!watcher_->files().isEmpty()) watcher_->removePaths(watcher_->files());
  {
    // Without the block, the emptied box could call filterChanged while document_ is still set and
    // recordsModel_ is already null.
    const QSignalBlocker block(ui->sessionFilterBox);
    sessionList_->setSessions(nullptr);  // it points into the document's overview
  }
  document_.reset();
}

// For a file opened by the user: the plot and a waiting export belong to the file before and are
// dropped. reload() calls open() with keepPlot instead.
bool CMainWindow::openFile(const QString& path) { return open(path, false); }

// Returns true once the reading has started, not when it is complete; documentReady tells of that.
// The file before is closed first, so a failure leaves the window empty rather than showing the
// old file.
bool CMainWindow::open(const QString& path, bool keepPlot) {
  closeDocument(keepPlot);
  QString error;
  document_ = CRecordDocument::open(path, &error);
  if (!document_) {
    // In a failed reload the plot still shows the document in previous_. It is released here too,
    // in the same order as in closeDocument.
    ui->plotPanel->setDocument(nullptr);
    previous_.reset();
    ui->overviewBrowser->setHtml(tr("<p><b>%1</b></p>").arg(error.toHtmlEscaped()));
    fileLabel_->setText(QString());
    setWindowTitle(tr("Record Viewer"));
    // The window is brought up to date before the message box, which runs its own event loop and
    // lets timers and other events in.
    updateActions();
    QMessageBox::warning(this, tr("Record Viewer"), error);
    return false;
  }
  const QString absolute = QFileInfo(path).absoluteFilePath();
  viewer_settings::addRecentFile(absolute);
  updateRecentMenu();
  // Watched by its absolute path, the form in which fileChangedOnDisk looks it up again.
  watcher_->addPath(absolute);
  updateTitle();
  // Both texts go into one arg() call. In a chain of two calls, a path that itself contains %1
  // would have the file's kind put into it.
  fileLabel_->setText(
      tr("%1 (%2 file)").arg(absolute, QString::fromLatin1(recordfile::file_kind_name(document_->kind()).data())));

  recordsModel_ = new CRecordsModel(*document_, this);
  streamModel_ = new CStreamModel(*document_, this);
  // The encoding is set before the views get their models, so the first rows drawn already use it.
  recordsModel_->setEncoding(encoding_);
  streamModel_->setEncoding(encoding_);
  ui->recordsView->setModel(recordsModel_);
  ui->streamView->setModel(streamModel_);
  // setModel gives the view a new selection model, so this connection has to be made after it and
  // again for each file.
  connect(ui->recordsView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          &CMainWindow::showSelectedRecord);
  setColumnWidths();
  searchBar_->setDocument(document_.get(), recordsModel_);
  exporter_ = new CRecordExporter(document_->index(), this);
  // Comes for success and failure alike. The actions are updated before the message box, so the
  // menus are right while it is open.
  connect(exporter_, &CRecordExporter::finished, this, [this](bool ok, const QString& why) {
    updateActions();
    if (!ok && !why.isEmpty()) QMessageBox::warning(this, tr("Record Viewer"), why);
    emit exportFinished(ok, why);
    // A reload that waited for the export comes at once (not after the
    // follow's half second, which the next export could put off again),
    // once this exporter has finished sending.
    if (reloadPending_) QTimer::singleShot(0, this, &CMainWindow::reload);
  });

  const bool binary = document_->kind() == FileKind::binary;
  // Only a binary file has its Records tab enabled; the others start on the Stream tab.
  ui->tabWidget->setTabEnabled(RecordsTab, binary);
  ui->tabWidget->setCurrentIndex(binary ? RecordsTab : StreamTab);
  // This clear is not blocked, but filterChanged does nothing until the overview is ready.
  ui->typeFilterBox->clear();
  ui->overviewBrowser->setHtml(tr("<p>Reading %1 ...</p>").arg(absolute.toHtmlEscaped()));
  // The bar counts in thousandths, as permille() does: 250 is a quarter of the file.
  indexBar_->setRange(0, 1000);
  indexBar_->setValue(0);
  indexBar_->setVisible(true);
  // Connected before start(), so that even a file read in a moment cannot finish unheard.
  connect(document_.get(), &CRecordDocument::overviewFinished, this, &CMainWindow::overviewFinished);
  connect(document_.get(), &CRecordDocument::finished, this, &CMainWindow::indexFinished);
  connect(document_.get(), &CRecordDocument::progressed, this, &CMainWindow::indexProgress);
  document_->start();
  updateActions();
  return true;
}

// Each column as wide as the longest text it can show, in the table's font.
void CMainWindow::setColumnWidths() {
  const QFontMetrics metrics = ui->recordsView->fontMetrics();
  // The widest text plus the width of two zeros as a margin: texts of 40 and 55 pixels with a zero
  // of 7 give 55 + 14 = 69.
  const auto fit = [&metrics](std::initializer_list<QString> texts) {
    int width = 0;
    for (const QString& text : texts) width = std::max(width, metrics.horizontalAdvance(text));
    return width + 2 * metrics.horizontalAdvance(QLatin1Char('0'));
  };
  const QString number = QStringLiteral("00000000");
  ui->recordsView->setColumnWidth(CRecordsModel::NumberColumn, fit({number}));
  // Types are 16-bit numbers, so 65535 has as many digits as a type can have.
  ui->recordsView->setColumnWidth(CRecordsModel::TypeColumn,
                                  fit({QStringLiteral("65535") + CRecordsModel::tr(" (unknown)")}));
  ui->recordsView->setColumnWidth(CRecordsModel::LengthColumn,
                                  fit({CRecordsModel::tr("%1 (%2 in file)").arg(65535).arg(65535)}));
  ui->recordsView->setColumnWidth(CRecordsModel::CrcColumn,
                                  fit({CRecordsModel::tr("mismatch"), CRecordsModel::tr("past end"),
                                       CRecordsModel::tr("file cut"), CRecordsModel::tr("CRC")}));
  ui->streamView->setColumnWidth(CStreamModel::LineColumn, fit({number}));
  ui->streamView->setColumnWidth(CStreamModel::RecordColumn, fit({number}));
  ui->streamView->setColumnWidth(CStreamModel::SessionColumn,
                                 fit({CStreamModel::tr("Session"), QStringLiteral("\u25B6 0000")}));
}

// Called again and again during the reading, so the tables can be used before the file is
// complete.
void CMainWindow::indexProgress() {
  indexBar_->setValue(document_->permille());
  recordsModel_->grow();
  streamModel_->grow();
}

// The model grows first, because filling the filter boxes also updates the record count, which is
// taken from the model's rows.
void CMainWindow::overviewFinished() {
  recordsModel_->grow();
  showOverview();
  fillFilterBoxes();
}

// The last step of opening and of reloading. The models take in their last rows before
// restorePlace looks for rows in them, and documentReady is sent after the place is restored and a
// waiting export has been started.
void CMainWindow::indexFinished() {
  recordsModel_->grow();
  streamModel_->grow();
  indexBar_->setVisible(false);
  // previous_ is set only in a reload. The plot is handed the new document before the old one is
  // freed.
  if (previous_) {
    ui->plotPanel->readAgain(document_.get());
    previous_.reset();
  } else {
    ui->plotPanel->setDocument(document_.get());
  }
  updateActions();
  restorePlace();
  // This follows restorePlace because an export of records takes the rows selected in the table.
  // The exchange empties pendingExport_ before the call, so the export is started once.
  if (pendingExport_) std::exchange(pendingExport_, nullptr)();
  emit documentReady();
  // The file changed, or a reload was asked for, during the reading. If an export has just been
  // started, reload() will put itself off again until that has ended.
  if (reloadPending_) followTimer_->start();
}

void CMainWindow::fileChangedOnDisk() {
  // Some writers replace the file, which ends the watch: watch the path again.
  if (document_) {
    const QString watched = QFileInfo(document_->path()).absoluteFilePath();
    if (!watcher_->files().contains(watched)) watcher_->addPath(watched);
  }
  if (ui->followAction->isChecked()) {
    // The timer is not restarted when it already runs: changes at 0, 100 and 200 ms give one
    // reload at 500 ms. Restarted at each change, it would not fire as long as the writing goes
    // on.
    if (!followTimer_->isActive()) followTimer_->start();
    return;
  }
  statusBar()->showMessage(tr("The file has changed on disk: Reload (F5) shows it as it is now."));
}

// Keeps the choice for this window and in the settings, also with no file open, when open()
// applies it to the next one. With a file, whatever was already turned into text is made again.
void CMainWindow::setEncoding(recordfile::TextEncoding encoding) {
  encoding_ = encoding;
  viewer_settings::setTextEncoding(encoding);
  for (QAction* action : {ui->utf8Action, ui->latin1Action, ui->rawAction})
    action->setChecked(recordfile::TextEncoding(action->data().toInt()) == encoding);
  if (!document_) return;
  recordsModel_->setEncoding(encoding);
  streamModel_->setEncoding(encoding);
  // Before the overview is ready, the page holds the note that the file is being read, which
  // stays.
  if (document_->overviewReady()) showOverview();
  showSelectedRecord();
}

// "card.dat - Record Viewer", "card.dat (following) - Record Viewer".
void CMainWindow::updateTitle() {
  if (!document_) return;
  const QString name = QFileInfo(document_->path()).fileName();
  setWindowTitle(ui->followAction->isChecked() ? tr("%1 (following) - Record Viewer").arg(name)
                                               : tr("%1 - Record Viewer").arg(name));
}

// Can be called by the action or by code. Checking the action sends toggled, which calls this
// method again with the same value; the comparison then finds them equal and the recursion ends
// there.
void CMainWindow::setFollowing(bool follow) {
  if (ui->followAction->isChecked() != follow) ui->followAction->setChecked(follow);
  updateTitle();
  if (follow) {
    pollTimer_->start();
  } else {
    pollTimer_->stop();
  }
  // Read at once, as the file may have changed before following began.
  if (follow && document_) reload();
}

// Notes the place, then opens the same path again with the plot kept. When the document is busy it
// leaves reloadPending_ set, and indexFinished or the end of the export takes it up.
void CMainWindow::reload() {
  if (!document_) return;
  // A reload by hand also settles the one the timer was waiting to make.
  followTimer_->stop();
  // Not while the file is being read or exported: once that has ended.
  if (!document_->ready() || (exporter_ && exporter_->busy())) {
    reloadPending_ = true;
    return;
  }
  reloadPending_ = false;
  Place place;
  place.tab = ui->tabWidget->currentIndex();
  // An empty box has no data and counts as -1, the value of the "All types" entry.
  place.typeFilter = ui->typeFilterBox->currentData().isValid() ? ui->typeFilterBox->currentData().toInt() : -1;
  place.sessionFilter = ui->sessionFilterBox->currentIndex();
  if (recordsModel_) {
    const QModelIndex current = ui->recordsView->currentIndex();
    const int rows = recordsModel_->rowCount();
    // The record's number is kept, not its row, since a row depends on the filter.
    if (current.isValid()) place.record = recordsModel_->recordAt(current.row());
    // With 120 rows, row 119 is at the end and row 118 is not. An empty table counts as at its
    // end, so that while following the first rows to arrive are shown.
    place.recordAtEnd = rows == 0 || (current.isValid() && current.row() == rows - 1);
    place.recordsTop = ui->recordsView->firstVisibleRow();
  }
  if (streamModel_) {
    const QModelIndex current = ui->streamView->currentIndex();
    const int rows = streamModel_->rowCount();
    if (current.isValid()) place.line = uint64_t(current.row());
    place.lineAtEnd = rows == 0 || (current.isValid() && current.row() == rows - 1);
    place.streamTop = ui->streamView->firstVisibleRow();
  }
  // Kept in a variable of its own, because open() lets the old document go before it uses the
  // path.
  const QString path = document_->path();
  if (!open(path, true)) return;
  // Set after open(), since closeDocument inside it clears place_.
  place_ = std::move(place);
}

// Once the file is read again: back to the place before the reload; while
// following, a view that was at its end goes to the new end.
void CMainWindow::restorePlace() {
  if (!place_) return;
  // Taken out of place_ at once, so that it is applied a single time.
  const Place place = std::move(*place_);
  place_.reset();
  const bool follow = ui->followAction->isChecked();
  if (document_->kind() == FileKind::binary) {
    // The filters come first, as the rows looked for below depend on them. Setting a box runs
    // filterChanged before the call returns. A type that no longer occurs is not found, and the
    // box stays at "All types".
    const int type = ui->typeFilterBox->findData(place.typeFilter);
    if (type >= 0) ui->typeFilterBox->setCurrentIndex(type);
    if (place.sessionFilter < ui->sessionFilterBox->count()) ui->sessionFilterBox->setCurrentIndex(place.sessionFilter);
    const int rows = recordsModel_->rowCount();
    if (follow && place.recordAtEnd && rows > 0) {
      showRecord(recordsModel_->recordAt(rows - 1));
    } else {
      // The scroll position is set before the current row, so the view moves further only if that
      // row would be out of sight.
      ui->recordsView->verticalScrollBar()->setValue(place.recordsTop);
      // UINT64_MAX stands for no current record. rowOf gives a negative row for a record that the
      // table does not show.
      const int row = place.record != UINT64_MAX ? recordsModel_->rowOf(place.record) : -1;
      if (row >= 0) ui->recordsView->setCurrentIndex(recordsModel_->index(row, CRecordsModel::DataColumn));
    }
  }
  const int lines = streamModel_->rowCount();
  if (follow && place.lineAtEnd && lines > 0) {
    showLine(uint64_t(lines - 1));
  } else {
    ui->streamView->verticalScrollBar()->setValue(place.streamTop);
    // After a reload the file may be shorter, and a line that is gone is not selected.
    if (place.line < uint64_t(lines))
      ui->streamView->setCurrentIndex(streamModel_->index(int(place.line), CStreamModel::TextColumn));
  }
  // The tab comes last, because showRecord and showLine above switch to their own tabs.
  if (ui->tabWidget->isTabEnabled(place.tab)) ui->tabWidget->setCurrentIndex(place.tab);
}

void CMainWindow::showOverview() {
  ui->overviewBrowser->setHtml(overviewPage(document_->overview(), document_->path(), encoding_));
}

void CMainWindow::fillFilterBoxes() {
  const recordfile::Overview& o = document_->overview();
  // Both boxes are silenced while they are filled. A cleared type box has no data, which
  // filterChanged would read as 0 and take for a filter on type 0.
  const QSignalBlocker typeBlock(ui->typeFilterBox);
  const QSignalBlocker sessionBlock(ui->sessionFilterBox);
  ui->typeFilterBox->clear();
  // Real types are 0 or more, so -1 is free to mean no filter.
  ui->typeFilterBox->addItem(tr("All types"), -1);
  for (const auto& [type, count] : o.type_counts)
    ui->typeFilterBox->addItem(tr("%1 (%2)").arg(QString::fromStdString(recordfile::record_type_name(type))).arg(count),
                               int(type));
  sessionList_->setSessions(&o.sessions);
  // With the signals blocked the model is not told of this, and need not be: it is new and
  // unfiltered, as the first entries say.
  ui->sessionFilterBox->setCurrentIndex(0);
  updateRecordCount();
}

// Turns the two boxes into one filter of the model: an optional type and a range of records that
// starts out as the whole file. Also reached from restorePlace and showRecord, which change the
// boxes and count on the new rows at once.
void CMainWindow::filterChanged() {
  if (!document_ || !document_->overviewReady()) return;
  const int type = ui->typeFilterBox->currentData().toInt();
  uint64_t first = 0, end = UINT64_MAX;
  sessionList_->range(ui->sessionFilterBox->currentIndex(), &first, &end);
  recordsModel_->setFilter(type >= 0 ? std::optional<uint16_t>(uint16_t(type)) : std::nullopt, first, end);
  // The record shown may be hidden by the new filter.
  ui->detailView->clear();
  updateRecordCount();
}

void CMainWindow::updateRecordCount() {
  ui->recordCountLabel->setText(recordsModel_ ? tr("%n record(s)", nullptr, recordsModel_->rowCount()) : QString());
}

// Makes the detail text anew from the file for the current row. It is called for a new row, but
// also when the row stays and the encoding or the search hit has changed.
void CMainWindow::showSelectedRecord() {
  const QModelIndex current = ui->recordsView->currentIndex();
  if (!current.isValid() || !recordsModel_) {
    ui->detailView->clear();
    return;
  }
  const uint64_t number = recordsModel_->recordAt(current.row());
  recordfile::Record record;
  // The index can still list a record whose bytes have since been cut from the file, so the read
  // may fail.
  if (!document_->index().read(number, &record)) {
    ui->detailView->setPlainText(tr("Record %1 could not be read: the file was cut.").arg(number));
    return;
  }
  // The search's hit in this record, marked in the hex, its characters
  // and the text.
  std::optional<DataRange> hit;
  // The search bar keeps its last hit while the user moves on; a hit in another record must not be
  // marked in this one.
  if (const std::optional<recordfile::SearchHit> found = searchBar_->recordHit(); found && found->record == number)
    hit = DataRange{found->offset, found->length};
  const RecordDetail detail = recordDetail(number, record, encoding_, hit);
  // The text is set before the marks, as their cursors are positions in this text.
  ui->detailView->setPlainText(detail.text);
  QList<QTextEdit::ExtraSelection> marks;
  QTextEdit::ExtraSelection mark;
  mark.format.setBackground(palette().highlight());
  mark.format.setForeground(palette().highlightedText());
  for (const auto& [from, to] : detail.marks) {
    mark.cursor = QTextCursor(ui->detailView->document());
    // The anchor is placed at the start and the position moved to the end: a mark of 10 to 14
    // covers characters 10 to 13.
    mark.cursor.setPosition(int(from));
    mark.cursor.setPosition(int(to), QTextCursor::KeepAnchor);
    marks << mark;
  }
  if (!marks.isEmpty()) {
    ui->detailView->setTextCursor(marks.front().cursor);
    ui->detailView->ensureCursorVisible();
  }
  // Also called with an empty list, which removes the marks of the record shown before.
  ui->detailView->setExtraSelections(marks);
}

// Selects and centres a record, lifting the filter if it hides it. Returns false, leaving the tab
// as it is, when the file is not binary or the record is not in the table.
bool CMainWindow::showRecord(uint64_t record) {
  // recordsModel_ exists only while document_ does, so this test covers both.
  if (!recordsModel_ || document_->kind() != FileKind::binary) return false;
  int row = recordsModel_->rowOf(record);
  if (row < 0) {
    // The filter hides the record: show every record again.
    ui->typeFilterBox->setCurrentIndex(0);
    // Each change of a box runs filterChanged at once, so the next rowOf already searches the
    // unfiltered rows.
    ui->sessionFilterBox->setCurrentIndex(0);
    row = recordsModel_->rowOf(record);
    if (row < 0) return false;
  }
  ui->tabWidget->setCurrentIndex(RecordsTab);
  const QModelIndex index = recordsModel_->index(row, CRecordsModel::DataColumn);
  ui->recordsView->setCurrentIndex(index);
  ui->recordsView->scrollTo(index, QAbstractItemView::PositionAtCenter);
  return true;
}

// Rows of the stream are line numbers, with no filter between them. A line below rowCount() also
// fits the int that index() takes.
bool CMainWindow::showLine(quint64 line) {
  if (!streamModel_ || line >= uint64_t(streamModel_->rowCount())) return false;
  ui->tabWidget->setCurrentIndex(StreamTab);
  const QModelIndex index = streamModel_->index(int(line), CStreamModel::TextColumn);
  ui->streamView->setCurrentIndex(index);
  ui->streamView->scrollTo(index, QAbstractItemView::PositionAtCenter);
  return true;
}

// Finds the record that holds a byte of the file, then shows it as a record or as a line,
// depending on the file's kind. A document must be open.
bool CMainWindow::showOffset(uint64_t offset) {
  const recordfile::RecordIndex& index = document_->index();
  const uint64_t count = index.count();
  if (count == 0 || offset >= uint64_t(document_->source().size())) return false;
  // The last record that begins at or before the offset.
  uint64_t low = 0, high = count;
  // Record low begins at or before the offset, and high begins after it or is the count. With
  // records at 0, 100, 250 and 400 and offset 260, middle 2 raises low to 2, middle 3 lowers high
  // to 3, and the search ends at record 2. An offset before the first record gives record 0.
  while (high - low > 1) {
    const uint64_t middle = low + (high - low) / 2;
    (index.offset(middle) <= offset ? low : high) = middle;
  }
  if (document_->kind() == FileKind::binary) return showRecord(low);
  const recordfile::LineIndex* lines = document_->lines();
  // A raw file's pieces are its bytes as they are; a listing's lines are
  // not, so the line where the record's text begins.
  const uint64_t into = document_->kind() == FileKind::raw ? offset - index.offset(low) : 0;
  // For a raw piece that begins at 4096, offset 4100 is passed on as 4.
  return lines && showLine(lines->line_at(low, uint32_t(into)));
}

void CMainWindow::chooseGoTo() {
  if (!document_ || !document_->ready()) return;
  CGoToDialog dialog(this);
  const bool binary = document_->kind() == FileKind::binary;
  // Only a binary file passes its count of records; the other kinds pass 0, which takes that
  // choice away.
  dialog.setLimits(binary ? document_->index().count() : 0, document_->lines() ? document_->lines()->count() : 0,
                   uint64_t(document_->source().size()));
  // Starts with what the user is looking at: lines on the Stream tab or in a file without records,
  // otherwise records.
  dialog.setTarget(ui->tabWidget->currentIndex() == StreamTab || !binary ? CGoToDialog::Line : CGoToDialog::Record);
  if (dialog.exec() != QDialog::Accepted || !dialog.number()) return;
  const uint64_t n = *dialog.number();
  switch (dialog.target()) {
    case CGoToDialog::Record: showRecord(n); break;
    case CGoToDialog::Line: showLine(n); break;
    case CGoToDialog::Offset: showOffset(n); break;
  }
}

// --- Copy

QString CMainWindow::selectedRowsCsv(qint64* count, bool* capped) const {
  *count = 0;
  *capped = false;
  if (!document_) return QString();
  const recordfile::ExportOptions options = exportOptions();
  std::vector<uint64_t> numbers;
  // A row of this table is turned into its record number, as the filter may hide others; in the
  // stream below the row is the number itself.
  if (ui->tabWidget->currentIndex() == RecordsTab && recordsModel_) {
    for (int row : ui->recordsView->selectedRows(kMaxCopiedRows, capped))
      numbers.push_back(recordsModel_->recordAt(row));
    *count = qint64(numbers.size());
    return numbers.empty() ? QString() : rowsText(recordRowsCsv(document_->index(), numbers, options), options);
  }
  if (ui->tabWidget->currentIndex() == StreamTab && document_->lines()) {
    for (int row : ui->streamView->selectedRows(kMaxCopiedRows, capped)) numbers.push_back(uint64_t(row));
    *count = qint64(numbers.size());
    return numbers.empty() ? QString() : rowsText(lineRowsCsv(*document_->lines(), numbers, options), options);
  }
  return QString();
}

void CMainWindow::copyRows() {
  qint64 rows = 0;
  bool capped = false;
  const QString text = selectedRowsCsv(&rows, &capped);
  // With nothing selected the clipboard keeps what it held.
  if (rows == 0) return;
  QApplication::clipboard()->setText(text);
  statusBar()->showMessage(capped ? tr("Copied the first %1 rows: File > Export writes them all.").arg(rows)
                                  : tr("Copied %n row(s) as CSV.", nullptr, int(rows)),
                           5000);
}

// --- Search

void CMainWindow::startSearch() { searchBar_->startSearch(); }

// --- Plot

void CMainWindow::fieldRead(bool ok) {
  // The plot panel has stopped reading, so its actions may be enabled again, also after a failure.
  // The tab changes only when there is something new to see.
  updateActions();
  if (ok) ui->tabWidget->setCurrentIndex(PlotTab);
}

// --- Export

recordfile::ExportOptions CMainWindow::exportOptions() const {
  recordfile::ExportOptions options;
  options.encoding = encoding_;
  options.spreadsheet = ui->spreadsheetAction->isChecked();
  return options;
}

// The selected rows of the Records tab as ranges of record numbers, in
// order: without a filter a range of rows is one of records.
std::vector<recordfile::RecordRange> CMainWindow::selectedRecordRanges() const {
  std::vector<std::pair<int, int>> rows;
  // A selection can consist of several ranges, in the order in which they were made and with the
  // same rows in more than one.
  for (const QItemSelectionRange& range : ui->recordsView->selectionModel()->selection())
    rows.emplace_back(range.top(), range.bottom());
  std::sort(rows.begin(), rows.end());
  std::vector<recordfile::RecordRange> ranges;
  // Here last is one past the end. Since the ranges come sorted, comparing with the latest one is
  // enough: {2, 5} followed by {5, 8} becomes {2, 8}, and a range already covered adds nothing.
  const auto add = [&ranges](uint64_t first, uint64_t last) {
    if (!ranges.empty() && first <= ranges.back().last) {
      ranges.back().last = std::max(ranges.back().last, last);
    } else {
      ranges.push_back({first, last});
    }
  };
  for (const auto& [top, bottom] : rows) {
    // Without a filter a whole range is added in one step, however many rows it has.
    if (!recordsModel_->filtered()) {
      add(uint64_t(top), uint64_t(bottom) + 1);
      continue;
    }
    // Neighbouring rows need not be neighbouring records here: rows showing records 3, 4 and 9
    // give {3, 5} and {9, 10}.
    for (int row = top; row <= bottom; ++row) {
      const uint64_t record = recordsModel_->recordAt(row);
      add(record, record + 1);
    }
  }
  return ranges;
}

// True means that the export has begun; how it ended comes with exportFinished. One export runs at
// a time, and updateActions disables the export actions meanwhile.
bool CMainWindow::exportRecords(const QString& path) {
  if (!exporter_ || !recordsModel_ || exporter_->busy()) return false;
  exporter_->exportRecords(path, selectedRecordRanges(), exportOptions());
  updateActions();
  return true;
}

bool CMainWindow::exportLines(const QString& path) {
  // An exporter exists only together with a document, so document_ can be used after the first
  // test.
  if (!exporter_ || !document_->ready() || exporter_->busy()) return false;
  exporter_->exportLines(path, exportOptions());
  updateActions();
  return true;
}

QString CMainWindow::saveName(const QString& title, const QString& filter, const QString& suffix) {
  // completeBaseName drops just the last suffix: card.2.dat offers card.2-records.csv.
  const QString base = document_ ? QFileInfo(document_->path()).completeBaseName() : QStringLiteral("plot");
  return QFileDialog::getSaveFileName(this, title, base + suffix, filter);
}

void CMainWindow::exportRecordsChosen() {
  const QString path = saveName(tr("Export Selected Records"), tr("CSV files (*.csv)"), QStringLiteral("-records.csv"));
  // An empty path means the dialog was cancelled. The path is captured by value, as the export may
  // start long after this method has returned.
  if (!path.isEmpty()) exportWhenReady(path, [this, path] { exportRecords(path); });
}

void CMainWindow::exportLinesChosen() {
  const QString path = saveName(tr("Export Stream Lines"), tr("CSV files (*.csv)"), QStringLiteral("-lines.csv"));
  if (!path.isEmpty()) exportWhenReady(path, [this, path] { exportLines(path); });
}

// A reload (Follow) may have begun while the file dialog was open: the
// export then starts once the file is read again.
void CMainWindow::exportWhenReady(const QString& path, std::function<void()> start) {
  // The file dialog runs an event loop, in which a reload may have failed and left no document.
  if (!document_) return;
  if (document_->ready()) {
    start();
    return;
  }
  pendingExport_ = std::move(start);
  statusBar()->showMessage(tr("%1 is written once the file is read again.").arg(path), 5000);
}

void CMainWindow::exportFieldsChosen() {
  const QString path = saveName(tr("Export Plotted Fields"), tr("CSV files (*.csv)"), QStringLiteral("-fields.csv"));
  // The plot panel runs this export itself, apart from exporter_; its failures arrive through the
  // connection made in the constructor.
  if (!path.isEmpty()) ui->plotPanel->exportFields(path);
}

void CMainWindow::exportPngChosen() {
  const QString path = saveName(tr("Export Plot as PNG"), tr("PNG pictures (*.png)"), QStringLiteral("-plot.png"));
  QString error;
  if (!path.isEmpty() && !ui->plotPanel->plot()->savePng(path, &error))
    QMessageBox::warning(this, tr("Record Viewer"), error);
}

void CMainWindow::exportSvgChosen() {
  const QString path = saveName(tr("Export Plot as SVG"), tr("SVG drawings (*.svg)"), QStringLiteral("-plot.svg"));
  QString error;
  if (!path.isEmpty() && !ui->plotPanel->plot()->saveSvg(path, &error))
    QMessageBox::warning(this, tr("Record Viewer"), error);
}

// --- Files, help, window

void CMainWindow::chooseFile() {
  const QStringList recent = viewer_settings::recentFiles();
  // The dialog opens in the folder of the first recent file, or in Qt's default one when there is
  // none.
  const QString folder = recent.isEmpty() ? QString() : QFileInfo(recent.first()).absolutePath();
  const QString path = QFileDialog::getOpenFileName(this, tr("Open Record File"), folder,
                                                    tr("Record files (*.dat *.bin *.txt *.raw);;All files (*)"));
  if (!path.isEmpty()) openHereOrNewWindow(path);
}

CMainWindow* CMainWindow::newWindow() {
  auto* window = new CMainWindow;
  // The window has no parent and nobody keeps the pointer for long, so it has to delete itself
  // when it is closed.
  window->setAttribute(Qt::WA_DeleteOnClose);
  // Each further window a step down and to the right of this one.
  if (isVisible()) window->move(pos() + QPoint(32, 32));
  window->show();
  return window;
}

void CMainWindow::openHereOrNewWindow(const QString& path) {
  // A window that already shows a file keeps it. One whose last open failed has no document and is
  // used again.
  if (!document_) {
    openFile(path);
    return;
  }
  newWindow()->openFile(path);
}

// Rebuilt from the settings after each file that opens. The number with & in front is the entry's
// key in the menu.
void CMainWindow::updateRecentMenu() {
  ui->recentMenu->clear();
  const QStringList files = viewer_settings::recentFiles();
  for (int i = 0; i < files.size(); ++i) {
    const QString path = files[i];
    QAction* action = ui->recentMenu->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(path));
    connect(action, &QAction::triggered, this, [this, path] { openHereOrNewWindow(path); });
  }
  ui->recentMenu->setEnabled(!files.isEmpty());
}

// Works out each state anew from the document, the exporter and the plot panel, so it can be
// called after any change and with no file open.
void CMainWindow::updateActions() {
  const bool ready = document_ && document_->ready();
  const bool binary = document_ && document_->kind() == FileKind::binary;
  const bool exporting = exporter_ && exporter_->busy();
  ui->exportRecordsAction->setEnabled(ready && binary && !exporting);
  ui->exportLinesAction->setEnabled(ready && !exporting);
  // Also enabled during a reading or an export, as reload() then puts itself off.
  ui->reloadAction->setEnabled(document_ != nullptr);
  const bool plotting = ready && !ui->plotPanel->busy();
  ui->addFieldAction->setEnabled(plotting);
  ui->timeAxisAction->setEnabled(plotting);
  const bool plotted = ui->plotPanel->hasFields();
  ui->exportFieldsAction->setEnabled(plotting && plotted);
  // A picture needs only fields to draw, so it can be saved even during a reload; changing the
  // fields or exporting them waits for a complete document and an idle plot panel.
  ui->exportPngAction->setEnabled(plotted);
  ui->exportSvgAction->setEnabled(plotted);
  ui->clearFieldsAction->setEnabled(plotting && plotted);
}

void CMainWindow::showHelp() {
  // Made at the first call and kept; as a child of the window it is deleted with it.
  if (!help_) help_ = new CHelpDialog(this);
  static const char* const kSections[] = {"overview", "records", "stream", "plot"};
  const QWidget* focus = QApplication::focusWidget();
  // The focus decides before the tab does, and there may be no focused widget at all.
  const bool inSearch = focus && ui->searchBar->isAncestorOf(focus);
  // The clamp covers a current index of -1, which Qt gives when there is no current tab.
  help_->showSection(
      QString::fromLatin1(inSearch ? "search" : kSections[std::clamp(ui->tabWidget->currentIndex(), 0, 3)]));
}

void CMainWindow::showAbout() {
  const nsKORRepository::CVersionInfo version;
  QMessageBox::about(this, tr("About Record Viewer"),
                     tr("<p><b>Quorvex Record Viewer</b></p><p>Version %1</p>"
                        "<p>Shows the records, the received lines and plots of a Quorvex record file.</p>")
                         .arg(version.VersionText(4)));
}

void CMainWindow::closeEvent(QCloseEvent* event) {
  nsKORRepository::CPersistentScreenPos(kWindowPosition).SavePosition(this);
  // A closed window may live on for a while, so the document and its users are released now rather
  // than in the destructor.
  closeDocument();
  event->accept();
}

void CMainWindow::dragEnterEvent(QDragEnterEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  // Anything but a single local file is not accepted, so it cannot be dropped here.
  if (urls.size() == 1 && urls.first().isLocalFile()) event->acceptProposedAction();
}

void CMainWindow::dropEvent(QDropEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  // The same test again, since the data is read anew from this event.
  if (urls.size() != 1 || !urls.first().isLocalFile()) return;
  event->acceptProposedAction();
  const QString path = urls.first().toLocalFile();
  // Opened after the drop has ended, so that the dragging program is free.
  QTimer::singleShot(0, this, [this, path] { openHereOrNewWindow(path); });
}
