// Runs the searches of the search bar in a worker thread, one at a time:
// a new search, or the window closing, stops the one running. The
// progress is read from the GUI thread (progress()); the results come as
// signals in the runner's thread.
#pragma once

#include <QObject>
#include <atomic>
#include <memory>
#include <thread>

#include "recordfile/record_search.h"

class CSearchRunner : public QObject {
  Q_OBJECT

 public:
  explicit CSearchRunner(const recordfile::RecordIndex& index, QObject* parent = nullptr);
  ~CSearchRunner() override;

  // Makes the search; false with `error` set when the query is not valid.
  bool setQuery(const recordfile::SearchQuery& query, QString* error);
  bool hasQuery() const { return search_ != nullptr; }

  // The next hit at or after `from` (or the previous one before it), then,
  // with `count`, the number of all hits.
  void next(recordfile::SearchPlace from, bool count);
  void previous(recordfile::SearchPlace before);
  void stop();
  bool running() const { return running_; }

  // Records looked at by the running search, of all.
  void progress(qint64* done, qint64* total) const;

 signals:
  void found(quint64 record, quint32 offset, quint64 length);
  void notFound(bool cut);
  void counted(qint64 hits);

 private:
  void run(std::function<void()> job);
  // Keeps the worker's progress for progress() and answers the cancel.
  recordfile::SearchProgressFn progressReport();
  // Sends found() or notFound() to this object's thread.
  void report(const recordfile::SearchOutcome& outcome);

  const recordfile::RecordIndex& index_;
  std::unique_ptr<recordfile::RecordSearch> search_;
  std::thread worker_;
  std::atomic<bool> cancel_{false};
  std::atomic<bool> running_{false};
  std::atomic<qint64> done_{0};
  std::atomic<qint64> total_{0};
};
