// Runs the searches of the search bar as background jobs: one that finds
// the next or the previous hit (a new request stops the one running) and
// one that counts all hits beside it. A new query, or the window closing,
// stops both. The runner keeps its progress bar (setProgressBar()) up to
// date and shown while it searches; the results come as signals in the
// runner's thread.
#pragma once

#include <QObject>
#include <memory>

#include "qxview/background_job.h"
#include "recordfile/record_search.h"

class QProgressBar;

class CSearchRunner : public QObject {
  Q_OBJECT

 public:
  explicit CSearchRunner(const recordfile::RecordIndex& index, QObject* parent = nullptr);
  ~CSearchRunner() override;

  // Makes the search; false with `error` set when the query is not valid.
  bool setQuery(const recordfile::SearchQuery& query, QString* error);
  bool hasQuery() const { return search_ != nullptr; }

  // The next hit at or after `from`, or the previous one before `before`:
  // found() or notFound().
  void next(recordfile::SearchPlace from);
  void previous(recordfile::SearchPlace before);
  // The number of all hits: counted().
  void count();
  void stop();
  bool running() const { return find_.running() || count_.running(); }

  // Shows the records looked at of all while a search runs; hidden
  // otherwise.
  void setProgressBar(QProgressBar* bar);

 signals:
  void found(quint64 record, quint32 offset, quint64 length);
  void notFound(bool cut);
  void counted(qint64 hits);

 private:
  void run(CBackgroundJob& job, CBackgroundJob::Work work);
  void showProgress();
  // Sends found() or notFound() to this object's thread; nothing for a
  // cancelled search.
  void report(CBackgroundJob::Control& control, const recordfile::SearchOutcome& outcome);

  const recordfile::RecordIndex& index_;
  std::unique_ptr<recordfile::RecordSearch> search_;
  QProgressBar* bar_ = nullptr;
  // Last: stopped before the search they run is freed.
  CBackgroundJob find_;
  CBackgroundJob count_;
};
