#include "qxview/record_document.h"

#include <QFile>
#include <QMetaObject>

std::unique_ptr<CRecordDocument> CRecordDocument::open(const QString& path, QString* error) {
  recordfile::MappedFile::Opened opened = recordfile::MappedFile::open(QFile::encodeName(path).toStdString());
  if (!opened.file) {
    *error = QString::fromLocal8Bit(opened.error.c_str());
    return nullptr;
  }
  std::unique_ptr<CRecordDocument> document(new CRecordDocument);
  document->path_ = path;
  document->file_ = std::move(opened.file);
  const recordfile::FileKind kind = recordfile::detect_file_kind(*document->file_);
  document->index_ = std::make_unique<recordfile::RecordIndex>(*document->file_, kind);
  return document;
}

CRecordDocument::~CRecordDocument() {
  stop_ = true;
  if (worker_.joinable()) worker_.join();
}

void CRecordDocument::start() {
  if (worker_.joinable()) return;
  worker_ = std::thread([this] { build(); });
}

qint64 CRecordDocument::bytesDone() const {
  const recordfile::IndexProgress progress = index_->progress();
  return qint64(progress.bytes_done);
}

// The worker thread: the index in steps (so that a closing window stops it
// at once), then the overview. Nothing here touches a widget; finished() is
// queued to the document's own thread.
void CRecordDocument::build() {
  while (!stop_ && index_->step()) {
  }
  if (stop_) return;
  const bool built = recordfile::build_overview(*index_, QFile::encodeName(path_).toStdString(), &overview_,
                                                [this](uint64_t, uint64_t) { return !stop_; });
  if (!built || stop_) return;
  overviewDone_ = true;
  QMetaObject::invokeMethod(
      this, [this] { emit overviewFinished(); }, Qt::QueuedConnection);
  lines_ = std::make_unique<recordfile::LineIndex>(*index_);
  linesMade_ = true;
  while (!stop_ && lines_->step()) {
  }
  if (stop_) return;
  QMetaObject::invokeMethod(
      this,
      [this] {
        ready_ = true;
        emit finished();
      },
      Qt::QueuedConnection);
}
