/*
 * Holds the installed dialog as a plain pointer that starts at the Qt one, so callers of
 * saveFileDialog() need not know which is in use.
 */
#include "qxpanel/save_file_dialog.h"

#include <QFileDialog>
#include <QFileInfo>

namespace {

class QtSaveFileDialog : public SaveFileDialog {
 public:
  std::optional<QString> choose(QWidget* parent, const QString& proposed) override {
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setNameFilter(QStringLiteral("All files (*)"));
    const QFileInfo start(proposed);
    // Resolves a relative name against the current folder: with /data current, "Harvest.dat"
    // starts in /data.
    dialog.setDirectory(start.absolutePath());
    dialog.selectFile(start.fileName());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().first();
  }
};

QtSaveFileDialog g_qtDialog;
SaveFileDialog* g_dialog = &g_qtDialog;

}  // namespace

SaveFileDialog& saveFileDialog() { return *g_dialog; }

// The pointer is not owned; the caller must keep the object alive until another is installed.
void setSaveFileDialog(SaveFileDialog* dialog) { g_dialog = dialog ? dialog : &g_qtDialog; }
