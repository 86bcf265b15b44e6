/*
 * The constructor sets the program's identity before any window exists. run() then parses the
 * arguments, shows one window, passes it each file in turn and enters the event loop.
 */
#include "qxview/qxview_app.h"

#include <QCommandLineParser>
#include <QIcon>

#include "qxview/main_window.h"
#include "repository/CAppSettings.h"

CQXViewApp::CQXViewApp(int& argc, char** argv) : QApplication(argc, argv) {
  setOrganizationName(QString::fromLatin1(nsKORRepository::CAppSettings::kOrganisation));
  setApplicationName(nsKORRepository::CAppSettings::ApplicationName());
  setDesktopFileName(QStringLiteral("qxview"));
  setWindowIcon(QIcon(QStringLiteral(":/qxview/qxview.svg")));
}

int CQXViewApp::run() {
  QCommandLineParser parser;
  parser.setApplicationDescription(tr("Shows a Quorvex record file: overview, records, stream, plot."));
  parser.addHelpOption();
  parser.addPositionalArgument(QStringLiteral("file"), tr("The record files to open, a window each."),
                               QStringLiteral("[file...]"));
  // Ends the process itself on --help or an unknown option, before a window is made.
  parser.process(arguments());
  // A window for each file named, the first one even without a file.
  const QStringList files = parser.positionalArguments();
  // Nothing here keeps or deletes the window; it frees itself when closed.
  auto* first = new CMainWindow;
  first->setAttribute(Qt::WA_DeleteOnClose);
  first->show();
  for (const QString& file : files) first->openHereOrNewWindow(file);
  return exec();
}
