// The Plot tab: the plot, the list of plotted fields (shown or hidden, on
// the left or the right value axis, their values and skipped lines), and
// the buttons that add, remove and clear fields and choose the x axis:
// line numbers or a time column. Fields and the time axis are read from
// every line in the background, behind a progress dialog with Cancel.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "qxview/background_job.h"
#include "qxview/field_series.h"
#include "qxview/time_text.h"
#include "qxview/viewer_settings.h"

namespace Ui {
class CPlotPanel;
}

class CPlotWidget;
class CRecordDocument;
class QProgressDialog;

class CPlotPanel : public QWidget {
  Q_OBJECT

 public:
  explicit CPlotPanel(QWidget* parent = nullptr);
  ~CPlotPanel() override;

  // The file whose lines are plotted (null: none); drops the fields and
  // the time axis. The document must be complete (ready()) before a field
  // is added.
  void setDocument(const CRecordDocument* document);
  CPlotWidget* plot() const;
  Ui::CPlotPanel* form() const { return ui.get(); }
  bool hasFields() const { return !plotted_.empty(); }
  // A field, the time axis or an export is being read or written.
  bool busy() const { return job_->running(); }

  // Reads the field from every line and plots it; readFinished() follows.
  void addField(const FieldChoice& choice, bool rightAxis = false);
  // Reads the time column of every line and puts the x axis on its times;
  // readFinished() follows.
  void setTimeAxis(const FieldChoice& column, TimeFormat format);
  void useLineAxis();
  // The new document of the same file (reloaded, or grown): keeps the time
  // axis, the plotted fields (axis side, shown or hidden) and the view, and
  // reads them all again, one after the other; fieldsChanged() follows at
  // the end (readFinished() not: the tab stays as it is).
  void readAgain(const CRecordDocument* document);
  void removeField(int field);
  void clearFields();
  // Writes the plotted fields as CSV into `path` (complete or not at all);
  // exportFinished() follows.
  void exportFields(const QString& path);

 public slots:
  void chooseField();
  void chooseTimeAxis();

 signals:
  void fieldsChanged();
  // A field or the time axis has been read; `error` is empty when it was
  // cancelled.
  void readFinished(bool ok, const QString& error);
  void exportFinished(bool ok, const QString& error);
  // A click on the plot picked this stream line.
  void lineActivated(quint64 line);

 private:
  // Runs `work` in the job behind a progress dialog; `done` follows in this
  // thread.
  void run(const QString& label, std::function<bool(const ReadProgress&)> work, std::function<void(bool ok)> done);
  void fieldAdded(const FieldChoice& choice, bool rightAxis);
  // Whether a field or the time can be read now; readFailed() when not.
  bool readable();
  void readFailed(const QString& error);
  void replayNext();
  void timeAxisRead(const FieldChoice& column, TimeFormat format);
  void applyLineAxis();
  void fillFieldList();
  void fieldItemChanged();
  void updateButtons();
  uint64_t lineCount() const;

  std::unique_ptr<Ui::CPlotPanel> ui;
  const CRecordDocument* document_ = nullptr;
  struct Plotted {
    FieldChoice choice;
    QString name;
    uint64_t skipped;
    std::shared_ptr<const recordfile::FieldExtractor> extractor;  // for the read-out's text
  };
  QString valueText(int field, size_t point) const;
  std::vector<Plotted> plotted_;
  std::optional<FieldChoice> timeColumn_;
  TimeFormat timeFormat_ = TimeFormat::timeOfDay;
  std::vector<uint32_t> sessionStarts_;
  // What the job's work leaves for its `done`.
  FieldSeries readField_;
  TimeAxisRead readTime_;
  QString jobError_;
  bool showErrors_ = false;  // the read was asked for in the dialog
  // What readAgain() reads again, in order: the time axis, then the fields.
  struct Replay {
    FieldChoice choice;
    bool time;
    TimeFormat format;
    bool rightAxis;
    bool visible;
  };
  std::vector<Replay> replay_;
  // Shown or hidden, for each field read again so far, and for the one
  // being read now: a field whose reading fails or is cancelled takes no
  // place among them.
  std::vector<bool> shownAgain_;
  bool replayVisible_ = true;
  std::pair<double, double> replayView_;
  bool replaying_ = false;
  QPointer<QProgressDialog> progress_;
  CBackgroundJob* job_ = nullptr;
};
