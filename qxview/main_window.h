// The viewer's main window, one per open record file: the tabs Overview,
// Records, Stream and Plot, the search bar, the menus (open, recent files,
// reload and follow, exports, copy and go to, search, text encoding, plot,
// help), drag and drop of a file, and the status line with the progress
// of the index. The overview page, the detail pane's text, the exports
// and the search bar's searches are built elsewhere (overview_page.h,
// record_detail.h, record_exporter.h, search_bar.h); this is their wiring.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "qxview/viewer_settings.h"
#include "recordfile/record_export.h"

namespace Ui {
class CMainWindow;
}

class CElidedLabel;
class CHelpDialog;
class CRecordDocument;
class CRecordExporter;
class CRecordsModel;
class CStreamModel;
class CSearchBar;
class CSessionListModel;
class QFileSystemWatcher;
class QProgressBar;
class QTimer;

class CMainWindow : public QMainWindow {
  Q_OBJECT

 public:
  explicit CMainWindow(QWidget* parent = nullptr);
  ~CMainWindow() override;

  // Opens `path` in place of the file shown; a failure is shown in a
  // message box and in the overview. Returns false on failure.
  bool openFile(const QString& path);
  // Opens the file shown again (F5), as it is now on disk, and comes back
  // to the same tab, filters, selected row and plotted fields. While
  // following (File > Follow the File), it does so whenever the file
  // changes, and a view that was at its last row shows the new last row.
  void reload();
  void setFollowing(bool follow);
  // View > Text Encoding: how bytes above 0x7F are shown (kept in the
  // settings for the next start).
  void setEncoding(recordfile::TextEncoding encoding);
  // Opens `path` in this window while it shows no file, otherwise in a
  // new window (File > Open, Open Recent, a dropped file).
  void openHereOrNewWindow(const QString& path);
  // A new window of its own, deleted when it is closed, shown beside this.
  CMainWindow* newWindow();
  const CRecordDocument* document() const { return document_.get(); }

  // What the menu commands do, also for tests (no file dialog): the
  // selected records or every line, in the background; exportFinished()
  // follows. False when an export is running or the file is not ready.
  bool exportRecords(const QString& path);
  bool exportLines(const QString& path);
  void startSearch();
  // Selects the record in the Records tab (showing every record if the
  // filters hide it); false when there is no such record.
  bool showRecord(uint64_t record);
  // Selects the stream's line `line` in the Stream tab.
  bool showLine(quint64 line);
  // Selects what holds the file's byte `offset`: its record in the Records
  // tab, in other files its line.
  bool showOffset(uint64_t offset);
  // The selected rows of the Records or the Stream tab as CSV, as the
  // exports write them; copyRows() puts them on the clipboard.
  QString selectedRowsCsv(qint64* rows, bool* capped) const;
  void copyRows();
  Ui::CMainWindow* form() const { return ui.get(); }

 signals:
  // The index is complete (and the overview shown).
  void documentReady();
  // A search has counted all its hits.
  void searchFinished(qint64 hits);
  // An export has ended; `error` is empty when it was cancelled.
  void exportFinished(bool ok, const QString& error);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private slots:
  void chooseFile();
  void overviewFinished();
  void indexFinished();
  void fileChangedOnDisk();
  void restorePlace();
  void filterChanged();
  void showSelectedRecord();
  void fieldRead(bool ok);
  void chooseGoTo();
  void showHelp();
  void showAbout();
  void exportRecordsChosen();
  void exportLinesChosen();
  void exportFieldsChosen();
  void exportPngChosen();
  void exportSvgChosen();

 private:
  // Closes the file shown; `keepPlot` (a reload) keeps the plotted fields
  // and the document they were read from until the new one is complete.
  void closeDocument(bool keepPlot = false);
  bool open(const QString& path, bool keepPlot);
  void setColumnWidths();
  void updateTitle();
  void exportWhenReady(const QString& path, std::function<void()> start);
  void indexProgress();
  void updateRecentMenu();
  void updateActions();
  void updateRecordCount();
  void showOverview();
  void fillFilterBoxes();
  recordfile::ExportOptions exportOptions() const;
  std::vector<recordfile::RecordRange> selectedRecordRanges() const;
  QString saveName(const QString& title, const QString& filter, const QString& suffix);

  std::unique_ptr<Ui::CMainWindow> ui;
  std::unique_ptr<CRecordDocument> document_;
  std::unique_ptr<CRecordDocument> previous_;  // see closeDocument()
  CRecordsModel* recordsModel_ = nullptr;
  CStreamModel* streamModel_ = nullptr;
  CSearchBar* searchBar_ = nullptr;
  CRecordExporter* exporter_ = nullptr;
  QPointer<CHelpDialog> help_;
  QProgressBar* indexBar_ = nullptr;
  CElidedLabel* fileLabel_ = nullptr;
  QFileSystemWatcher* watcher_ = nullptr;
  CSessionListModel* sessionList_ = nullptr;
  // Where the window was before a reload, to come back to once the file
  // is read again.
  struct Place {
    int tab = 0;
    int typeFilter = -1;  // the Type box's data
    int sessionFilter = 0;
    uint64_t record = UINT64_MAX;  // the current record, if any
    bool recordAtEnd = false;
    int recordsTop = 0;
    uint64_t line = UINT64_MAX;
    bool lineAtEnd = false;
    int streamTop = 0;
  };
  std::optional<Place> place_;
  recordfile::TextEncoding encoding_ = recordfile::TextEncoding::utf8;
  bool reloadPending_ = false;
  std::function<void()> pendingExport_;  // chosen while the file was read again
  QTimer* followTimer_ = nullptr;
  QTimer* pollTimer_ = nullptr;
};
