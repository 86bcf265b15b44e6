// One open record file: the mapped file, its record index, built in a
// worker thread so that the window stays usable and shows the first
// records at once, and, once the index is complete, the overview and the
// stream's lines. The models and the search read the file through it.
#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <memory>
#include <thread>

#include "recordfile/line_index.h"
#include "recordfile/mapped_file.h"
#include "recordfile/overview.h"
#include "recordfile/record_index.h"

class CRecordDocument : public QObject {
  Q_OBJECT

 public:
  // Opens and maps `path`; null with `error` set when it cannot be opened.
  static std::unique_ptr<CRecordDocument> open(const QString& path, QString* error);
  ~CRecordDocument() override;

  const QString& path() const { return path_; }
  recordfile::FileKind kind() const { return index_->kind(); }
  const recordfile::RecordIndex& index() const { return *index_; }
  const recordfile::ByteSource& source() const { return *file_; }

  // Starts building the index, the overview and the lines in the worker
  // thread; finished() follows in this object's thread.
  void start();
  // True once finished() has been sent.
  bool ready() const { return ready_; }
  // True once the index and the overview are complete (before the lines).
  bool overviewReady() const { return overviewDone_; }
  // The overview; valid once overviewReady().
  const recordfile::Overview& overview() const { return overview_; }
  // The stream's lines; grows after the overview, complete once ready().
  const recordfile::LineIndex* lines() const { return linesMade_ ? lines_.get() : nullptr; }

  // The file's bytes passed by the builder so far, and its size.
  qint64 bytesDone() const;
  qint64 bytesTotal() const { return qint64(file_->size()); }

 signals:
  // The index and the overview are complete; the lines follow.
  void overviewFinished();
  // The lines are complete too.
  void finished();

 private:
  CRecordDocument() = default;
  void build();

  QString path_;
  std::unique_ptr<recordfile::MappedFile> file_;
  std::unique_ptr<recordfile::RecordIndex> index_;
  recordfile::Overview overview_;
  std::unique_ptr<recordfile::LineIndex> lines_;  // made by the worker once the index is complete
  std::atomic<bool> linesMade_{false};
  std::atomic<bool> overviewDone_{false};
  std::thread worker_;
  std::atomic<bool> stop_{false};
  bool ready_ = false;
};
