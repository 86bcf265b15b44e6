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
  parser.addPositionalArgument(QStringLiteral("file"), tr("The record file to open."));
  parser.process(arguments());
  CMainWindow mainWindow;
  mainWindow.show();
  const QStringList files = parser.positionalArguments();
  if (!files.isEmpty()) mainWindow.openFile(files.first());
  return exec();
}
