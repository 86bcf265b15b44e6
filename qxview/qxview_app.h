// The application object of the viewer: names the program for its
// settings (organisation "KOR Labs", application QXVIEW), sets its icon and
// desktop entry, and opens a main window for each file named on the command
// line (one without a file when none is named).
#pragma once

#include <QApplication>

class CQXViewApp : public QApplication {
  Q_OBJECT

 public:
  CQXViewApp(int& argc, char** argv);

  // Runs the main window; returns the program's exit status.
  int run();
};
