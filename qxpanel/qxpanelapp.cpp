/*
 * Sets up everything the windows rely on in the constructor, so that run() opens the main window
 * on a finished setup and blocks until it closes.
 */
#include "qxpanel/qxpanelapp.h"

#include <QIcon>

#include "qxpanel/progress_port.h"
#include "qxpanel/qxpaneldlg.h"
#include "repository/CAppSettings.h"
#include "repository/KorMessageBox/AppMessageBox.h"
#include "repository/KorMessageBox/KorMessageBoxFlags.h"
#include "runtime/options.h"

CQXPANELApp::CQXPANELApp(int& argc, char** argv) : QApplication(argc, argv) {
  // Both names come before anything that touches the settings, because the store is found by them.
  setOrganizationName(QString::fromLatin1(nsKORRepository::CAppSettings::kOrganisation));
  setApplicationName(nsKORRepository::CAppSettings::ApplicationName());
  setDesktopFileName(QStringLiteral("qxpanel"));
  setWindowIcon(QIcon(QStringLiteral(":/qxpanel/qxpanel.svg")));
  set_host_option_set(OptionSet::all);
  installProgressPort();
  installEventFilter(&helpKeys_);
  // A settings write that cannot be stored is said once, in a box.
  nsKORRepository::CAppSettings::SetFailureHandler([](const QString& message) {
    nsKORRepository::AppMessageBox(message, nsKORRepository::MB_ICONWARNING | nsKORRepository::MB_OK);
  });
}

// The window is a local, so its destructor saves the position before run() returns.
int CQXPANELApp::run() {
  CQXPANELDlg mainWindow;
  mainWindow.exec();
  return 0;
}
