/*
 * Prepares everything that must be in place before a window opens: names first, then host options,
 * progress port and key filter.
 */
#include "qxpanel/qxpanelapp.h"

#include <QIcon>

#include "qxpanel/progress_port.h"
#include "qxpanel/qxpaneldlg.h"
#include "repository/CAppSettings.h"
#include "runtime/options.h"

CQXPANELApp::CQXPANELApp(int& argc, char** argv) : QApplication(argc, argv) {
  setOrganizationName(QString::fromLatin1(nsKORRepository::CAppSettings::kOrganisation));
  setApplicationName(nsKORRepository::CAppSettings::ApplicationName());
  setDesktopFileName(QStringLiteral("qxpanel"));
  setWindowIcon(QIcon(QStringLiteral(":/qxpanel/qxpanel.svg")));
  set_host_option_set(OptionSet::all);
  installProgressPort();
  installEventFilter(&helpKeys_);
}

int CQXPANELApp::run() {
  // Being local, the window is destroyed, and saves its position, while the application object
  // still exists.
  CQXPANELDlg mainWindow;
  mainWindow.exec();
  return 0;
}
