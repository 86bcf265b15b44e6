// One open record file: the mapped file, its record index, built as a
// background job so that the window stays usable and shows the first
// records at once, and, once the index is complete, the overview and the
// stream's lines. The models and the search read the file through it.
#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <memory>

#include "qxview/background_job.h"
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

  // Starts building the index, the overview and the lines in the
  // background; progressed() follows every 100 ms while it runs, then
  // overviewFinished() and finished(), in this object's thread.
  void start();
  // True once finished() has been sent.
  bool ready() const { return ready_; }
  // True once the index and the overview are complete (before the lines).
  bool overviewReady() const { return overviewDone_; }
  // The overview; valid once overviewReady().
  const recordfile::Overview& overview() const { return overview_; }
  // The stream's lines; grows after the overview, complete once ready().
  const recordfile::LineIndex* lines() const { return linesMade_ ? lines_.get() : nullptr; }

  // How far the build has come, in thousandths: the index's share is the
  // file's bytes passed, then the lines' share the records passed.
  int permille() const { return job_.permille(); }

 signals:
  void progressed();
  // The index and the overview are complete; the lines follow.
  void overviewFinished();
  // The lines are complete too.
  void finished();

 private:
  CRecordDocument() = default;
  void build(CBackgroundJob::Control& control);

  QString path_;
  std::unique_ptr<recordfile::MappedFile> file_;
  std::unique_ptr<recordfile::RecordIndex> index_;
  recordfile::Overview overview_;
  std::unique_ptr<recordfile::LineIndex> lines_;  // made by the worker once the index is complete
  std::atomic<bool> linesMade_{false};
  std::atomic<bool> overviewDone_{false};
  bool ready_ = false;
  CBackgroundJob job_;  // last: stopped before the index and the lines are freed
};
