#include "qxpanel/help.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>

#include "qxpanel/help_window.h"

namespace {

unsigned g_helpContext = 0;

}  // namespace

unsigned helpContext() { return g_helpContext; }
void setHelpContext(unsigned context) { g_helpContext = context; }

QString helpPagePath() {
  // For a program in /opt/x/bin this gives /opt/x/share/qxpanel/qxpanel.html; cleanPath() resolves
  // the ".." in the text alone.
  return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/qxpanel/qxpanel.html"));
}

QUrl helpUrl(unsigned context) {
  QUrl url = QUrl::fromLocalFile(helpPagePath());
  // Base 16 without padding, in lower case: 0 gives "0x0" and 0x18005 gives "0x18005". The page's
  // ids must be spelled the same way.
  url.setFragment(QStringLiteral("0x%1").arg(context, 0, 16));
  return url;
}

void showHelp() {
  if (!QFileInfo::exists(helpPagePath())) return;
  CHelpWindow::showPage(helpUrl(helpContext()));
}

bool HelpKeyFilter::eventFilter(QObject* watched, QEvent* event) {
  // A filter on the application object also sees events for objects that are not widgets, such as
  // a QWindow; those pass on, and the press is taken when it reaches a widget.
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1 &&
      watched->isWidgetType()) {
    showHelp();
    // Ends the delivery of the key press, also when the page is missing and showHelp() did
    // nothing.
    return true;
  }
  return QObject::eventFilter(watched, event);
}
