/*
 * Keeps the list of plotted fields in step with the plot widget and fills both by reading the
 * record file in a background job. A read goes through run(): its work step stores the result in
 * readField_ or readTime_, and its done step, after the job has finished, moves it into the
 * widget. Entry i of plotted_ and field i of the widget are the same curve, so adding and removing
 * must touch both. There is one job, so the actions here refuse to start while busy(). readAgain()
 * queues the present plot and sends it through the same reads, one step after another.
 */
#include "qxview/plot_panel.h"

#include <QMessageBox>
#include <QProgressDialog>
#include <QSaveFile>

#include "qxview/field_dialog.h"
#include "qxview/plot_widget.h"
#include "qxview/record_document.h"

#include "ui_plot_panel.h"

namespace {

enum Column { NameColumn, AxisColumn, ValuesColumn, SkippedColumn };

// Indexed by int(TimeFormat), so the order must follow that enum's values.
const char* const kTimeFormats[] = {"hh:mm:ss", "dd.mm.yyyy hh:mm:ss", "ISO 8601", "seconds"};

}  // namespace

CPlotPanel::CPlotPanel(QWidget* parent) : QWidget(parent), ui(new Ui::CPlotPanel) {
  ui->setupUi(this);
  job_ = new CBackgroundJob(this);
  // Otherwise the last column would take the spare width that is meant for the name column.
  ui->fieldList->header()->setStretchLastSection(false);
  ui->fieldList->header()->setSectionResizeMode(NameColumn, QHeaderView::Stretch);
  for (int c : {AxisColumn, ValuesColumn, SkippedColumn})
    ui->fieldList->header()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
  connect(ui->addFieldButton, &QPushButton::clicked, this, &CPlotPanel::chooseField);
  connect(ui->removeFieldButton, &QPushButton::clicked, this, [this] {
    QTreeWidgetItem* item = ui->fieldList->currentItem();
    if (item) removeField(ui->fieldList->indexOfTopLevelItem(item));
  });
  connect(ui->clearFieldsButton, &QPushButton::clicked, this, &CPlotPanel::clearFields);
  connect(ui->timeAxisButton, &QPushButton::clicked, this, &CPlotPanel::chooseTimeAxis);
  connect(ui->lineAxisButton, &QPushButton::clicked, this, &CPlotPanel::useLineAxis);
  connect(ui->fieldList, &QTreeWidget::itemChanged, this, &CPlotPanel::fieldItemChanged);
  connect(ui->fieldList, &QTreeWidget::currentItemChanged, this, &CPlotPanel::updateButtons);
  connect(ui->plotWidget, &CPlotWidget::lineActivated, this, &CPlotPanel::lineActivated);
  // The widget asks back for the text of a point, so it needs no knowledge of the document.
  ui->plotWidget->setValueText([this](int field, size_t point) { return valueText(field, point); });
  // Stays below the dialog's maximum of 1000, since a QProgressDialog resets and hides itself on
  // reaching it; the dialog has to last until the job has finished.
  connect(job_, &CBackgroundJob::progressed, this, [this] {
    if (progress_) progress_->setValue(std::min(job_->permille(), 999));
  });
  updateButtons();
}

// The job's work writes into members through `this`, so it is stopped before they are destroyed.
CPlotPanel::~CPlotPanel() { job_->stop(); }

CPlotWidget* CPlotPanel::plot() const { return ui->plotWidget; }

// Drops all that was read from the former document. The job is stopped first because its work
// holds a pointer to that document's index. Pending replay steps go too, so readAgain() may fill
// replay_ only after this call.
void CPlotPanel::setDocument(const CRecordDocument* document) {
  job_->stop();
  delete progress_;
  document_ = document;
  replay_.clear();
  shownAgain_.clear();
  replaying_ = false;
  plotted_.clear();
  timeColumn_.reset();
  sessionStarts_.clear();
  ui->plotWidget->clearFields();
  ui->plotWidget->setXAxis(PlotXAxis{}, tr("line"));
  ui->plotInfoLabel->clear();
  fillFieldList();
  emit fieldsChanged();
}

// Zero without a document or without its line index.
uint64_t CPlotPanel::lineCount() const { return document_ && document_->lines() ? document_->lines()->count() : 0; }

// Starts `work` in the job and calls `done` with its result once the job has finished. `work` gets
// a progress callback that returns false after a cancel, which is its sign to stop. Callers check
// busy() beforehand.
void CPlotPanel::run(const QString& label, std::function<bool(const ReadProgress&)> work,
                     std::function<void(bool ok)> done) {
  delete progress_;
  progress_ = new QProgressDialog(label, tr("Cancel"), 0, 1000, this);
  progress_->setWindowModality(Qt::WindowModal);
  progress_->setMinimumDuration(300);
  progress_->setValue(0);
  connect(progress_, &QProgressDialog::canceled, job_, &CBackgroundJob::cancel);
  jobError_.clear();
  const uint64_t total = lineCount();
  // Shared because both lambdas outlive this call: one writes the result, the other reads it. The
  // flag carried by finished() itself is ignored.
  auto ok = std::make_shared<bool>(false);
  // A run that was stopped may have left its handler connected; it must not answer for this one.
  disconnect(job_, &CBackgroundJob::finished, this, nullptr);
  // Disconnects before calling done(), because done() may start the next run by way of
  // replayNext(). Disconnecting afterwards would remove the handler that this new run has just
  // connected.
  connect(job_, &CBackgroundJob::finished, this, [this, ok, done](bool) {
    disconnect(job_, &CBackgroundJob::finished, this, nullptr);
    delete progress_;
    done(*ok);
    updateButtons();
  });
  job_->start([work, ok, total](CBackgroundJob::Control& control) {
    *ok = work([&control, total](uint64_t lines) {
      control.setProgress(lines, total);
      return !control.cancelled();
    });
  });
  updateButtons();
}

QString CPlotPanel::valueText(int field, size_t point) const {
  // The field's text in its line, as the line has it; the plotted float
  // when the line cannot be read.
  const CPlotWidget::Field& f = ui->plotWidget->fields()[size_t(field)];
  const recordfile::LineIndex* lines = document_ ? document_->lines() : nullptr;
  // The same index serves both lists; the widget has the values, plotted_ the extractor that finds
  // the text in a line.
  const Plotted& p = plotted_[size_t(field)];
  recordfile::StreamLine line;
  std::string_view text;
  if (lines && p.extractor && lines->line(f.series.line(point), &line) && p.extractor->text(line.bytes, &text))
    return QString::fromStdString(std::string(text));
  return CPlotWidget::pointText(f.series.value(point));
}

// Gate for addField() and setTimeAxis(). A refusal is reported through readFailed(), so the caller
// still gets its answer, and a replay moves on to its next step.
bool CPlotPanel::readable() {
  if (document_ && document_->ready() && !busy()) return true;
  readFailed(document_ && busy() ? tr("The plot is still reading.") : tr("The file is still being read."));
  return false;
}

void CPlotPanel::readFailed(const QString& error) {
  // A choice made in the dialog says what went wrong; a caller of
  // addField() or setTimeAxis() has it in readFinished().
  if (showErrors_ && !error.isEmpty()) QMessageBox::warning(this, tr("Record Viewer"), error);
  // Holds for one read only, so a later call from code does not inherit the message box.
  showErrors_ = false;
  // In a replay a failed step is skipped and the rest goes on, without a readFinished().
  if (replaying_) return replayNext();
  emit readFinished(false, error);
}

void CPlotPanel::chooseField() {
  if (!document_ || !document_->ready() || busy()) return;
  CFieldDialog dialog(CFieldDialog::PlotField, this);
  dialog.setChoice(viewer_settings::lastFieldChoice());
  if (dialog.exec() != QDialog::Accepted) return;
  const FieldChoice choice = dialog.choice();
  // Stored before the read, so the choice is offered again even if the read fails.
  viewer_settings::setLastFieldChoice(choice);
  showErrors_ = true;
  addField(choice, dialog.rightAxis());
}

// Reads one field from every line and appends it to the plot; the outcome comes later through
// readFinished(), or through replayNext() during a replay.
void CPlotPanel::addField(const FieldChoice& choice, bool rightAxis) {
  if (!readable()) return;
  const recordfile::RecordIndex* index = &document_->index();
  // Counted here, before the job starts, and handed to the work by value.
  const uint64_t lines = lineCount();
  run(
      tr("Reading %1 from every line...").arg(choice.name()),
      [this, index, choice, lines](const ReadProgress& progress) {
        return extractField(*index, choice, &readField_, &jobError_, progress, lines);
      },
      [this, choice, rightAxis](bool ok) {
        if (!ok) {
          // Drops what a failed or cancelled read had gathered so far.
          readField_ = FieldSeries{};
          readFailed(jobError_);
          return;
        }
        fieldAdded(choice, rightAxis);
      });
}

void CPlotPanel::fieldAdded(const FieldChoice& choice, bool rightAxis) {
  // Takes the result out and leaves an empty series behind for the next read.
  FieldSeries field = std::move(readField_);
  readField_ = FieldSeries{};
  // A CSV header line names a column.
  const QString name = choice.kind == FieldChoice::Column && !field.header.isEmpty() ? field.header : choice.name();
  // Taken now because the series is moved into the widget before the label below is written.
  const uint64_t values = field.series.size();
  // The extractor is kept for valueText(), which falls back to the plotted number if there is
  // none.
  plotted_.push_back(
      Plotted{choice, name, field.skipped, recordfile::FieldExtractor::make(fieldSpec(choice)).extractor});
  // The first field that brings session starts supplies them for the line axis until the document
  // changes. A time axis in use is left alone, but the starts are ready when the user goes back to
  // lines.
  if (sessionStarts_.empty() && !field.sessionStarts.empty()) {
    sessionStarts_ = std::move(field.sessionStarts);
    if (!timeColumn_) applyLineAxis();
  }
  ui->plotWidget->addField(name, std::move(field.series), rightAxis);
  // Only fields that were read get an entry, so shownAgain_ keeps matching the plot's fields when
  // a replay step fails.
  if (replaying_) shownAgain_.push_back(replayVisible_);
  ui->plotInfoLabel->setText(
      (field.skipped == 1 ? tr("%1: %2 values, %3 line skipped%4") : tr("%1: %2 values, %3 lines skipped%4"))
          .arg(name)
          .arg(values)
          .arg(field.skipped)
          .arg(field.cut ? tr(" (the file ends early: only the lines before its end)") : QString()));
  fillFieldList();
  showErrors_ = false;
  // A replay reports its change once at its end, not after each field.
  if (replaying_) return replayNext();
  emit fieldsChanged();
  emit readFinished(true, QString());
}

// Offers the column and format now in use; without a time axis the dialog starts from a default
// choice.
void CPlotPanel::chooseTimeAxis() {
  if (!document_ || !document_->ready() || busy()) return;
  CFieldDialog dialog(CFieldDialog::TimeColumn, this);
  FieldChoice column;
  if (timeColumn_) column = *timeColumn_;
  dialog.setChoice(column);
  dialog.setTimeFormat(timeFormat_);
  if (dialog.exec() != QDialog::Accepted) return;
  showErrors_ = true;
  setTimeAxis(dialog.choice(), dialog.timeFormat());
}

// The current axis stays as it is until the read has succeeded; timeAxisRead() then replaces it
// together with timeColumn_ and timeFormat_.
void CPlotPanel::setTimeAxis(const FieldChoice& column, TimeFormat format) {
  if (!readable()) return;
  const recordfile::RecordIndex* index = &document_->index();
  run(
      tr("Reading the time from every line..."),
      [this, index, column, format](const ReadProgress& progress) {
        return extractTimeAxis(*index, column, format, &readTime_, &jobError_, progress);
      },
      [this, column, format](bool ok) {
        if (!ok) {
          readTime_ = TimeAxisRead{};
          readFailed(jobError_);
          return;
        }
        timeAxisRead(column, format);
      });
}

void CPlotPanel::timeAxisRead(const FieldChoice& column, TimeFormat format) {
  TimeAxisRead read = std::move(readTime_);
  readTime_ = TimeAxisRead{};
  timeColumn_ = column;
  timeFormat_ = format;
  // A CSV header names the axis here too, in place of the column's own name.
  const QString name = column.kind == FieldChoice::Column && !read.header.isEmpty() ? read.header : column.name();
  ui->plotWidget->setXAxis(std::move(read.axis), tr("%1 (%2)").arg(name, QLatin1String(kTimeFormats[int(format)])));
  ui->plotInfoLabel->setText((read.untimed == 1
                                  ? tr("Time axis %1: %2 line without a time there keeps the time before it")
                                  : tr("Time axis %1: %2 lines without a time there keep the time before them"))
                                 .arg(name)
                                 .arg(read.untimed));
  showErrors_ = false;
  emit fieldsChanged();
  if (replaying_) return replayNext();
  emit readFinished(true, QString());
}

// Plots the same fields and time axis from another document. The steps and the view are collected
// before setDocument(), which clears them. A time axis with two fields makes three steps, each a
// run of its own.
void CPlotPanel::readAgain(const CRecordDocument* document) {
  // What is plotted now, to be read from the new document in the same order.
  std::vector<Replay> steps;
  // The time axis goes first, so the fields arrive on it. The last two values of this step are not
  // used.
  if (timeColumn_) steps.push_back(Replay{*timeColumn_, true, timeFormat_, false, true});
  const std::vector<CPlotWidget::Field>& fields = ui->plotWidget->fields();
  for (size_t i = 0; i < plotted_.size() && i < fields.size(); ++i)
    steps.push_back(Replay{plotted_[i].choice, false, timeFormat_, fields[i].rightAxis, fields[i].visible});
  const std::pair<double, double> view{ui->plotWidget->viewLow(), ui->plotWidget->viewHigh()};
  setDocument(document);
  // With nothing plotted there is nothing to read, and the old view is not restored.
  if (steps.empty()) return;
  replay_ = std::move(steps);
  replayView_ = view;
  replaying_ = true;
  replayNext();
}

// Runs the next queued step, or finishes the replay when none is left. fieldAdded(),
// timeAxisRead() and readFailed() each call it at their end, which carries the chain on.
void CPlotPanel::replayNext() {
  if (replay_.empty()) {
    replaying_ = false;
    // The fields come back shown or hidden as they were, in the view as it
    // was (as far as the new file reaches).
    const std::vector<CPlotWidget::Field>& fields = ui->plotWidget->fields();
    for (size_t i = 0; i < shownAgain_.size() && i < fields.size(); ++i)
      ui->plotWidget->setFieldVisible(int(i), shownAgain_[i]);
    shownAgain_.clear();
    // Set after the last step, since the axis and fields it applies to are in place only now.
    ui->plotWidget->setView(replayView_.first, replayView_.second);
    fillFieldList();
    emit fieldsChanged();
    return;
  }
  // Copied, because the erase that follows would leave a reference dangling.
  const Replay step = replay_.front();
  replay_.erase(replay_.begin());
  if (step.time) {
    setTimeAxis(step.choice, step.format);
  } else {
    // addField() has no parameter for visibility, so it travels in this member until fieldAdded()
    // picks it up.
    replayVisible_ = step.visible;
    addField(step.choice, step.rightAxis);
  }
}

// Needs no read: the session starts were kept from an earlier field.
void CPlotPanel::useLineAxis() {
  if (busy()) return;
  timeColumn_.reset();
  applyLineAxis();
  emit fieldsChanged();
}

// Builds a fresh line axis from sessionStarts_, which is empty until a field has supplied some.
void CPlotPanel::applyLineAxis() {
  ui->plotWidget->setXAxis(
      [this] {
        PlotXAxis axis;
        axis.setLines(sessionStarts_);
        return axis;
      }(),
      tr("line"));
}

// The range check also catches the -1 that the tree gives for an item it does not find at top
// level.
void CPlotPanel::removeField(int field) {
  if (busy() || field < 0 || size_t(field) >= plotted_.size()) return;
  plotted_.erase(plotted_.begin() + field);
  ui->plotWidget->removeField(field);
  fillFieldList();
  emit fieldsChanged();
}

// Takes away the curves only; the time axis and the session starts remain.
void CPlotPanel::clearFields() {
  if (busy()) return;
  plotted_.clear();
  ui->plotWidget->clearFields();
  ui->plotInfoLabel->clear();
  fillFieldList();
  emit fieldsChanged();
}

// Writes the plotted fields as CSV in the job. The refusals before it starts also answer through
// exportFinished().
void CPlotPanel::exportFields(const QString& path) {
  if (!document_ || !document_->ready() || busy() || plotted_.empty()) {
    emit exportFinished(false, tr("There is nothing to export."));
    return;
  }
  // QSaveFile writes to a temporary file and replaces the target only on commit(), so a failed or
  // cancelled export leaves an existing file as it was.
  auto file = std::make_shared<QSaveFile>(path);
  if (!file->open(QIODevice::WriteOnly)) {
    emit exportFinished(false, tr("Cannot write %1: %2").arg(path, file->errorString()));
    return;
  }
  // The job works on copies of the choices and names, not on plotted_, which belongs to the panel.
  std::vector<FieldChoice> choices;
  std::vector<QString> names;
  for (const Plotted& p : plotted_) {
    choices.push_back(p.choice);
    names.push_back(p.name);
  }
  const std::optional<FieldChoice> time = timeColumn_;
  const recordfile::RecordIndex* index = &document_->index();
  run(
      tr("Writing the plotted fields..."),
      [this, index, choices, names, time, file](const ReadProgress& progress) {
        // The pointer refers to the lambda's own copy of the time column; null asks for no time
        // column.
        return writeFieldsCsv(*index, choices, names, time ? &*time : nullptr, file.get(), &jobError_, progress);
      },
      [this, file, path](bool ok) {
        // Commit may fail although all lines were written, for instance on a full disk, so it can
        // still turn the result into an error.
        if (ok && !file->commit()) {
          ok = false;
          jobError_ = tr("Cannot write %1: %2").arg(path, file->errorString());
        }
        if (!ok) file->cancelWriting();
        emit exportFinished(ok, jobError_);
      });
}

void CPlotPanel::fillFieldList() {
  // Setting texts and check marks emits itemChanged. fieldItemChanged() would then read a
  // half-built row and write it back: with the name checked but the axis column not yet set, a
  // right-axis field would move to the left.
  const QSignalBlocker block(ui->fieldList);
  ui->fieldList->clear();
  const std::vector<CPlotWidget::Field>& fields = ui->plotWidget->fields();
  for (size_t i = 0; i < plotted_.size() && i < fields.size(); ++i) {
    auto* item = new QTreeWidgetItem(ui->fieldList);
    item->setText(NameColumn, plotted_[i].name);
    item->setToolTip(NameColumn, plotted_[i].choice.name());
    item->setCheckState(NameColumn, fields[i].visible ? Qt::Checked : Qt::Unchecked);
    item->setForeground(NameColumn, fields[i].color);
    item->setCheckState(AxisColumn, fields[i].rightAxis ? Qt::Checked : Qt::Unchecked);
    item->setText(ValuesColumn, QString::number(fields[i].series.size()));
    item->setText(SkippedColumn, QString::number(plotted_[i].skipped));
    item->setTextAlignment(ValuesColumn, Qt::AlignRight | Qt::AlignVCenter);
    item->setTextAlignment(SkippedColumn, Qt::AlignRight | Qt::AlignVCenter);
  }
  // Rebuilding loses the selection, so the first row becomes current and the remove button has a
  // target.
  if (ui->fieldList->topLevelItemCount() > 0) ui->fieldList->setCurrentItem(ui->fieldList->topLevelItem(0));
  // Called by hand because the blocker also holds back currentItemChanged.
  updateButtons();
}

// Applies the check marks of every row, whichever one changed; row i is field i of the widget.
void CPlotPanel::fieldItemChanged() {
  for (int i = 0; i < ui->fieldList->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = ui->fieldList->topLevelItem(i);
    ui->plotWidget->setFieldVisible(i, item->checkState(NameColumn) == Qt::Checked);
    ui->plotWidget->setFieldRightAxis(i, item->checkState(AxisColumn) == Qt::Checked);
  }
}

// All buttons wait for a ready document and an idle job, so run() calls this both after starting
// and after finishing. The line axis button needs a time axis to switch away from.
void CPlotPanel::updateButtons() {
  const bool ready = document_ && document_->ready() && !busy();
  ui->addFieldButton->setEnabled(ready);
  ui->timeAxisButton->setEnabled(ready);
  ui->lineAxisButton->setEnabled(ready && timeColumn_.has_value());
  ui->removeFieldButton->setEnabled(ready && ui->fieldList->currentItem() != nullptr);
  ui->clearFieldsButton->setEnabled(ready && !plotted_.empty());
}
