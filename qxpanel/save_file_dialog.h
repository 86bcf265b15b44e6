// The save-file dialog, behind a seam so that tests can answer it.
//
// The real one is a QFileDialog titled as the platform's save dialog: the
// filter "All files (*)", no default suffix, no overwrite confirmation
// (the operations overwrite their outputs without asking), starting in the
// proposed name's folder with its file name filled in; a relative name is
// in the current folder.
#pragma once

#include <QString>
#include <optional>

class QWidget;

class SaveFileDialog {
 public:
  virtual ~SaveFileDialog() = default;
  // The chosen file's full path, or nothing when the dialog was cancelled.
  virtual std::optional<QString> choose(QWidget* parent, const QString& proposed) = 0;
};

// The installed dialog: the QFileDialog one unless a test installed another.
SaveFileDialog& saveFileDialog();
// Installs `dialog` for all later questions; nullptr restores the real one.
void setSaveFileDialog(SaveFileDialog* dialog);
