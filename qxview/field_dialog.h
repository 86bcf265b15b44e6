// The choice of a field to plot, or of the column that holds the time of
// the x axis: a column of the stream's lines, split at a delimiter, or a
// capture group of a regular expression; whether its numbers have a
// decimal comma; for a field its value axis (left or right), for the time
// its format. Opens with the last choice; OK takes only a choice that can
// be used (a valid expression with that many groups).
#pragma once

#include <QDialog>
#include <memory>

#include "qxview/time_text.h"
#include "qxview/viewer_settings.h"

namespace Ui {
class CFieldDialog;
}

class CFieldDialog : public QDialog {
  Q_OBJECT

 public:
  enum Purpose { PlotField, TimeColumn };
  explicit CFieldDialog(Purpose purpose, QWidget* parent = nullptr);
  ~CFieldDialog() override;

  void setChoice(const FieldChoice& choice);
  FieldChoice choice() const;
  bool rightAxis() const;
  void setRightAxis(bool right);
  TimeFormat timeFormat() const;
  void setTimeFormat(TimeFormat format);

  void accept() override;

 private:
  void updateEnabled();

  std::unique_ptr<Ui::CFieldDialog> ui;
  Purpose purpose_;
};
