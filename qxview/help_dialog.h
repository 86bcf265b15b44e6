// The help inside the program: one HTML page (a resource of the program)
// in a text browser, opened at the section of the tab in use. F1 anywhere
// in the viewer shows it; it stays open beside the main window.
#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class CHelpDialog;
}

class CHelpDialog : public QDialog {
  Q_OBJECT

 public:
  explicit CHelpDialog(QWidget* parent = nullptr);
  ~CHelpDialog() override;

  // Shows the section `anchor` ("overview", "records", "stream", "plot",
  // "search", "export"); an empty anchor shows the top of the page.
  void showSection(const QString& anchor);
  QString currentText() const;

 private:
  std::unique_ptr<Ui::CHelpDialog> ui;
};
