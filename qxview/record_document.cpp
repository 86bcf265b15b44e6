/*
 * Maps a record file and, in a background job, builds its record index, then the overview from
 * that index, then the stream's lines, each step only if the one before succeeded. open() makes
 * the document and start() sets the worker going. Readers learn how far it has come from
 * linesMade_ and overviewDone_, while ready_ is set only when the job has ended.
 */
#include "qxview/record_document.h"

#include <QFile>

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
  connect(&document->job_, &CBackgroundJob::progressed, document.get(), &CRecordDocument::progressed);
  // The job also ends after a cancel or a step that stopped early, so its end alone does not make
  // the document ready.
  connect(&document->job_, &CBackgroundJob::finished, document.get(), [doc = document.get()](bool cancelled) {
    if (cancelled || !doc->linesMade_ || !doc->lines_->complete()) return;
    doc->ready_ = true;
    emit doc->finished();
  });
  return document;
}

CRecordDocument::~CRecordDocument() { job_.stop(); }

void CRecordDocument::start() {
  if (job_.running() || ready_) return;
  job_.start([this](CBackgroundJob::Control& control) { build(control); });
}

// The worker: the index (the first half of the progress), the overview,
// then the stream's lines (the second half). Nothing here touches a widget.
void CRecordDocument::build(CBackgroundJob::Control& control) {
  const bool indexed = index_->build([&control](const recordfile::IndexProgress& p) {
    // Half of the bytes done gives 250 of 1000; a total of zero gives 500 instead of a division by
    // zero.
    control.setProgress(p.bytes_total > 0 ? p.bytes_done * 500 / p.bytes_total : 500, 1000);
    return !control.cancelled();
  });
  if (!indexed) return;
  const bool built = recordfile::build_overview(*index_, QFile::encodeName(path_).toStdString(), &overview_,
                                                [&control](uint64_t, uint64_t) { return !control.cancelled(); });
  if (!built) return;
  control.post([this] {
    overviewDone_ = true;
    emit overviewFinished();
  });
  lines_ = std::make_unique<recordfile::LineIndex>(*index_);
  // Set after the pointer is stored: lines() in another thread looks at this flag before it
  // touches lines_.
  linesMade_ = true;
  lines_->build([&control](const recordfile::LineIndexProgress& p) {
    control.setProgress(500 + (p.records_total > 0 ? p.records_done * 500 / p.records_total : 500), 1000);
    return !control.cancelled();
  });
}
