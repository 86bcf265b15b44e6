// File > Export of records and of the stream's lines as CSV: written in a
// background job through recordfile's streaming exports (the same rows as
// qx-records csv and lines --csv) into a QSaveFile, so that memory stays at
// a few MiB whatever the file's size and the file appears complete or not
// at all. A window-modal progress dialog offers Cancel; finished() follows
// in this object's thread.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "qxview/background_job.h"
#include "recordfile/line_index.h"
#include "recordfile/record_export.h"

class QProgressDialog;
class QWidget;

// What an export function writes: through `sink`, telling `progress`.
using ExportWrite = std::function<recordfile::ExportStatus(const recordfile::WriteSink& sink,
                                                           const recordfile::ExportProgress& progress)>;

// Runs `write` into a QSaveFile at `path` and commits it only when the
// export is done: a cancelled or failed export leaves what was at `path`
// before. False with `error` set on failure, with `error` empty when
// cancelled.
bool saveExport(const QString& path, const ExportWrite& write, const recordfile::ExportProgress& progress,
                QString* error);

// Rows put on the clipboard at most; File > Export writes any number.
constexpr qint64 kMaxCopiedRows = 100000;

// Copy Rows as CSV: the rows of the records `numbers` or of the stream's
// lines `lines`, with their heading, as the exports write them.
std::string recordRowsCsv(const recordfile::RecordIndex& index, const std::vector<uint64_t>& numbers,
                          const recordfile::ExportOptions& options);
std::string lineRowsCsv(const recordfile::LineIndex& lines, const std::vector<uint64_t>& numbers,
                        const recordfile::ExportOptions& options);
// The rows as text for the clipboard, by the options' encoding (the bytes
// as recorded go by the UTF-8 rule: the clipboard holds text).
QString rowsText(const std::string& csv, const recordfile::ExportOptions& options);

class CRecordExporter : public QObject {
  Q_OBJECT

 public:
  // The exports read `index`, which must be complete and outlive the
  // exporter; the progress dialog shows over `window`.
  CRecordExporter(const recordfile::RecordIndex& index, QWidget* window);
  ~CRecordExporter() override;

  // The records of `ranges` (in order; empty: none) or every stream line
  // into `path`.
  void exportRecords(const QString& path, std::vector<recordfile::RecordRange> ranges,
                     const recordfile::ExportOptions& options);
  void exportLines(const QString& path, const recordfile::ExportOptions& options);
  bool busy() const { return job_.running(); }

 signals:
  // `error` is empty when the export was cancelled.
  void finished(bool ok, const QString& error);

 private:
  void run(const QString& path, const QString& label, ExportWrite write);

  const recordfile::RecordIndex& index_;
  QWidget* window_;
  QPointer<QProgressDialog> progress_;
  // What the work leaves for finished().
  bool ok_ = false;
  QString error_;
  CBackgroundJob job_;
};
