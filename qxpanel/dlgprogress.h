// The progress window (template 139), shown while a card operation runs:
// a heading that names the device, the operation's current status or error
// line, and Cancel. It is the front end's side of the user-message port
// (progress_port.h): while one exists it is the current progress dialog.
//
// Construction turns the wait cursor on, makes the dialog current and
// composes the heading from the settings; destruction makes no dialog
// current and turns the wait cursor off. Cancel (or Esc) only sets the
// cancel flag, which then stays set: the window stays until the operation
// has returned. Enter and the window's close request do nothing, so that
// Cancel stays in reach.
#pragma once

#include <QString>
#include <memory>

#include "qxpanel/progress_line.h"
#include "repository/CXDialog.h"

namespace Ui {
class CDlgProgress;
}

class CDlgProgress : public nsKORRepository::CXDialog {
  Q_OBJECT

 public:
  explicit CDlgProgress(QWidget* parent = nullptr);
  ~CDlgProgress() override;

  // The dialog that exists at the moment, or nullptr.
  static CDlgProgress* current();

  // The line shown in the window.
  QString statusLine() const;
  // The newest line, kept until showKeptLine() puts it into the window:
  // lines come faster than the window can show them.
  ProgressLine& keptLine() { return keptLine_; }
  void showKeptLine();
  bool cancelled() const { return cancelled_; }
  // A number that no other progress dialog of the process had (from 1).
  unsigned serial() const { return serial_; }

  // Cancel and Esc.
  void reject() override;
  // Enter: nothing.
  void accept() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  std::unique_ptr<Ui::CDlgProgress> ui;
  ProgressLine keptLine_;
  bool cancelled_ = false;
  const unsigned serial_;
};
