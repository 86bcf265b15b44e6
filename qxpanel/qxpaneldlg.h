// The main window (template 102): the picture, and the menu bar with the
// two operations, the Settings menu and the about entry (also in the
// window's context menu). Enter and Esc close it, and so end the program.
//
// A menu command runs to its end inside its handler (an operation pumps
// the events meanwhile). While one runs, the menu commands are disabled,
// and a request to close the window (Enter, Esc, the window's close
// button) is kept until the command has ended. During an operation it
// first asks "An operation is running. Cancel it and close?": Yes cancels
// the operation as the progress window's Cancel does, No keeps the window.
// The window's position is restored when it is created and saved when it
// is destroyed.
#pragma once

#include <memory>

#include "repository/CPersistentScreenPos.h"
#include "repository/CXDialog.h"

namespace Ui {
class CQXPANELDlg;
}

class CQXPANELDlg : public nsKORRepository::CXDialog {
  Q_OBJECT

 public:
  explicit CQXPANELDlg(QWidget* parent = nullptr);
  ~CQXPANELDlg() override;

  void done(int result) override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;

 private:
  // Runs one menu command with the commands disabled, then gives the
  // keyboard back to the window and carries out a close kept meanwhile.
  void runCommand(void (*command)(QWidget* mainWindow));
  void setCommandsEnabled(bool enabled);
  void showPicture();

  std::unique_ptr<Ui::CQXPANELDlg> ui;
  nsKORRepository::CPersistentScreenPos position_{QString()};
  bool commandRunning_ = false;
  bool closeKept_ = false;
  int keptResult_ = 0;
};
