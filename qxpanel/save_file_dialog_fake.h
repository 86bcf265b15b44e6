// A save-file dialog that answers from a script: installed for its
// lifetime, it records every proposed name and returns the next answer;
// a null QString, or no answer left, is Cancel.
#pragma once

#include <QString>
#include <QStringList>

#include "qxpanel/save_file_dialog.h"

class FakeSaveFileDialog : public SaveFileDialog {
 public:
  FakeSaveFileDialog() { setSaveFileDialog(this); }
  ~FakeSaveFileDialog() override { setSaveFileDialog(nullptr); }

  std::optional<QString> choose(QWidget* parent, const QString& proposed) override;

  QStringList answers;
  QStringList proposed;
};
