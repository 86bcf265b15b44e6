// The search bar under the tabs: the search box, Text / Hex bytes /
// Regular expression, in records or in stream, Ignore case, Previous and
// Next, and "hit 3 of 31". It runs the searches (CSearchRunner) over the
// file shown, walks on past hits in records that the Type and Session
// filters hide, and says where each hit is; the window shows it there and
// marks it in the detail pane (recordHit()). The widgets are the window's
// own, laid out in its form.
#pragma once

#include <QObject>
#include <optional>

#include "recordfile/record_search.h"

class CRecordDocument;
class CRecordsModel;
class CSearchRunner;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

class CSearchBar : public QObject {
  Q_OBJECT

 public:
  struct Widgets {
    QLineEdit* searchEdit = nullptr;
    QComboBox* searchModeBox = nullptr;   // Text, Hex bytes, Regular expression
    QComboBox* searchScopeBox = nullptr;  // in records, in stream
    QCheckBox* ignoreCaseBox = nullptr;
    QPushButton* findPreviousButton = nullptr;
    QPushButton* findNextButton = nullptr;
    QProgressBar* searchProgress = nullptr;
    QLabel* hitCountLabel = nullptr;
  };

  explicit CSearchBar(const Widgets& widgets, QObject* parent = nullptr);

  // The file searched and the model of the records the Records tab shows
  // (hits in records it leaves out are passed over); nullptr for both when
  // the window closes its file, which ends the search and clears the count.
  void setDocument(const CRecordDocument* document, const CRecordsModel* records);
  // Edit > Find: the search box gets the focus with its text selected.
  void focusSearch();
  // The hit shown, when it is one in the records (for the detail pane).
  std::optional<recordfile::SearchHit> recordHit() const;

 public slots:
  // Looks for the first hit of the query in the bar and counts them all.
  void startSearch();
  // The next or the previous hit; without a search yet, the first one.
  void findNext();
  void findPrevious();

 signals:
  // The hit found lies in record `record` (Records tab) or on the stream's
  // line `line` (Stream tab).
  void recordHitFound(quint64 record);
  void lineHitFound(quint64 line);
  // A passing note for the status bar.
  void message(const QString& text, int timeout);
  // A search has counted all its hits.
  void searchFinished(qint64 hits);

 private:
  // Find Next (`step` 1) or Find Previous (-1) from the hit shown.
  void findAgain(int step);
  // The hit after `from` or the one before it, by step_.
  void searchOn(const recordfile::SearchHit& from);
  void hitFound(quint64 record, quint32 offset, quint64 length);
  void hitNotFound(bool cut);
  void searchDone(qint64 hits);
  void showHitCount();
  bool inStream() const;
  recordfile::SearchQuery query() const;

  Widgets ui;
  const CRecordDocument* document_ = nullptr;
  const CRecordsModel* recordsModel_ = nullptr;
  CSearchRunner* search_ = nullptr;
  // -1: no search yet for the present query; 0: looking for the first
  // hit; 1: at hit_, the hitNumber_-th hit of hitCount_ (-1 while
  // counting). probe_ is the last hit found while the search walks on
  // past hits that the filters hide, step_ its direction.
  int currentHit_ = -1;
  recordfile::SearchHit hit_;
  qint64 hitNumber_ = 0;
  qint64 hitCount_ = -1;
  recordfile::SearchHit probe_;
  qint64 probeNumber_ = 0;
  int step_ = 1;
  bool noneShown_ = false;  // the first search found no hit that the filters show
};
