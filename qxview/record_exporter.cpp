/*
 * Writes CSV exports to a file in a background job behind a progress dialog, and makes the CSV of
 * chosen rows as a string. exportRecords() and exportLines() wrap a recordfile export in a
 * function that run() hands to the worker; there saveExport() gives it a sink into the file and
 * turns its status into ok_ and error_. The worker writes those two members, and the handler of
 * the job's end passes them on.
 */
#include "qxview/record_exporter.h"

#include <QProgressDialog>
#include <QSaveFile>
#include <QWidget>

#include "recordfile/csv_writer.h"

using recordfile::ExportStatus;

CRecordExporter::CRecordExporter(const recordfile::RecordIndex& index, QWidget* window)
    : QObject(window), index_(index), window_(window) {
  connect(&job_, &CBackgroundJob::progressed, this, [this] {
    // A QProgressDialog resets itself on reaching its maximum, here 1000, so the value stops at
    // 999 and the dialog goes only when the job has ended.
    if (progress_) progress_->setValue(std::min(job_.permille(), 999));
  });
  connect(&job_, &CBackgroundJob::finished, this, [this](bool) {
    // The QPointer turns null with this, so a later progressed() finds no dialog to touch.
    delete progress_;
    emit finished(ok_, error_);
  });
}

CRecordExporter::~CRecordExporter() {
  // The work writes ok_ and error_ through `this`, so it has to end before the members go.
  job_.stop();
  delete progress_;
}

void CRecordExporter::exportRecords(const QString& path, std::vector<recordfile::RecordRange> ranges,
                                    const recordfile::ExportOptions& options) {
  if (ranges.empty()) ranges.push_back({0, 0});  // an empty range: the heading only
  run(path, tr("Exporting the records..."),
      [this, ranges = std::move(ranges), options](const recordfile::WriteSink& sink,
                                                  const recordfile::ExportProgress& progress) {
        return recordfile::export_records(index_, ranges, options, sink, progress);
      });
}

void CRecordExporter::exportLines(const QString& path, const recordfile::ExportOptions& options) {
  run(path, tr("Exporting the stream's lines..."),
      [this, options](const recordfile::WriteSink& sink, const recordfile::ExportProgress& progress) {
        return recordfile::export_lines(index_, recordfile::LineFormat::csv, options, sink, progress);
      });
}

void CRecordExporter::run(const QString& path, const QString& label, ExportWrite write) {
  // A request during a running export is dropped, as both would share the dialog, ok_ and error_.
  if (busy()) return;
  delete progress_;
  progress_ = new QProgressDialog(label, tr("Cancel"), 0, 1000, window_);
  progress_->setWindowModality(Qt::WindowModal);
  progress_->setMinimumDuration(300);
  progress_->setValue(0);
  connect(progress_, &QProgressDialog::canceled, &job_, &CBackgroundJob::cancel);
  // Cleared before the worker starts, so that nothing of an earlier export shows in this one's
  // result.
  ok_ = false;
  error_.clear();
  job_.start([this, path, write = std::move(write)](CBackgroundJob::Control& control) {
    ok_ = saveExport(
        path, write,
        [&control](uint64_t done, uint64_t total) {
          control.setProgress(done, total);
          return !control.cancelled();
        },
        &error_);
  });
}

std::string recordRowsCsv(const recordfile::RecordIndex& index, const std::vector<uint64_t>& numbers,
                          const recordfile::ExportOptions& options) {
  std::string out;
  recordfile::csv_record_heading(&out);
  recordfile::Record record;
  // A record that cannot be read gets no row, so there may be fewer rows than numbers.
  for (uint64_t number : numbers)
    if (index.read(number, &record)) recordfile::csv_record_row(record, options.hex, &out, options.spreadsheet);
  return out;
}

std::string lineRowsCsv(const recordfile::LineIndex& lines, const std::vector<uint64_t>& numbers,
                        const recordfile::ExportOptions& options) {
  std::string out;
  recordfile::csv_line_heading(&out);
  recordfile::StreamLine line;
  for (uint64_t number : numbers)
    if (lines.line(number, &line)) recordfile::csv_line_row(line, &out, options.spreadsheet);
  return out;
}

QString rowsText(const std::string& csv, const recordfile::ExportOptions& options) {
  const recordfile::TextEncoding encoding =
      options.encoding == recordfile::TextEncoding::raw ? recordfile::TextEncoding::utf8 : options.encoding;
  return QString::fromStdString(recordfile::as_text(csv, encoding));
}

bool saveExport(const QString& path, const ExportWrite& write, const recordfile::ExportProgress& progress,
                QString* error) {
  // The save file is this thread's: opened, written by the export's writer
  // thread, and committed or dropped here once that has ended.
  QSaveFile file(path);
  // Built when called, not here, so that it holds the file's error at the moment of the failure.
  const auto cannotWrite = [&] { return CRecordExporter::tr("Cannot write %1: %2").arg(path, file.errorString()); };
  if (!file.open(QIODevice::WriteOnly)) {
    *error = cannotWrite();
    return false;
  }
  const recordfile::WriteSink sink = [&file](std::string_view piece) {
    // A piece written only in part counts as failed, which the export learns from the false.
    return file.write(piece.data(), qint64(piece.size())) == qint64(piece.size());
  };
  switch (write(sink, progress)) {
    case ExportStatus::done:
      // Only the commit puts the new file in place of the old one, and it can fail too, after
      // every piece was written.
      if (file.commit()) return true;
      *error = cannotWrite();
      return false;
    case ExportStatus::cancelled: error->clear(); break;
    case ExportStatus::write_failed: *error = cannotWrite(); break;
    case ExportStatus::cut: *error = CRecordExporter::tr("The file was cut while it was read."); break;
  }
  file.cancelWriting();
  return false;
}
