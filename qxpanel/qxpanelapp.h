// The application object: names the program for its settings and message
// boxes (organisation "KOR Labs", application QXPANEL, the upper-cased
// base name of the program file), lets the entries accept every option,
// installs the progress window as the user-message port, F1 as the help
// key and a message box for settings that cannot be stored, then runs the
// main window until it closes.
#pragma once

#include <QApplication>

#include "qxpanel/help.h"

class CQXPANELApp : public QApplication {
  Q_OBJECT

 public:
  CQXPANELApp(int& argc, char** argv);

  // Runs the main window; returns the program's exit status.
  int run();

 private:
  HelpKeyFilter helpKeys_;
};
