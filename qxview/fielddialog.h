// The choice of a field to plot: a column of the stream's lines, split at a
// delimiter, or a capture group of a regular expression. Opens with the last
// choice; OK takes only a choice that can be used (a valid expression with
// that many groups).
#pragma once

#include <QDialog>
#include <memory>

#include "qxview/viewer_settings.h"

namespace Ui {
class CFieldDialog;
}

class CFieldDialog : public QDialog {
  Q_OBJECT

 public:
  explicit CFieldDialog(QWidget* parent = nullptr);
  ~CFieldDialog() override;

  void setChoice(const FieldChoice& choice);
  FieldChoice choice() const;

  void accept() override;

 private:
  void updateEnabled();

  std::unique_ptr<Ui::CFieldDialog> ui;
};
