// The application object of the viewer: names the program for its
// settings (organisation "KOR Labs", application QXVIEW), sets its icon and
// desktop entry, and runs the main window on the file named on the command
// line, if any.
#pragma once

#include <QApplication>

class CQXViewApp : public QApplication {
  Q_OBJECT

 public:
  CQXViewApp(int& argc, char** argv);

  // Runs the main window; returns the program's exit status.
  int run();
};
