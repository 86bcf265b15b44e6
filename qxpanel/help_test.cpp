// F1 shows the help page at the current help context, and the page has a
// section for every context.
#include "qxpanel/help.h"

#include <QDesktopServices>
#include <QFile>
#include <QObject>
#include <QScrollBar>
#include <QTest>
#include <QTextBrowser>
#include <QUrl>

#include "qxpanel/dlgparamsinit.h"
#include "qxpanel/help_window.h"
#include "qxpanel/qxpaneldlg.h"
#include "qxpanel/settings_testing.h"
#include "repository/qt_test_main.h"

// Takes the URLs that the desktop would open: none should reach it.
class OpenedUrls : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> urls;
 public slots:
  // Has to be a slot, because QDesktopServices calls it by the name given to setUrlHandler().
  void open(const QUrl& url) { urls << url; }
};

namespace {

// The help window's page and whether it shows the line at the top.
QUrl shownPage() { return CHelpWindow::current() ? CHelpWindow::current()->browser()->source() : QUrl(); }

}  // namespace

class HelpTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    qApp->installEventFilter(&helpKeys);
    // From here on openUrl() hands file URLs to `opened` instead of starting a browser. The
    // handler is registered for the whole process, so cleanupTestCase() removes it again.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "open");
  }
  void cleanupTestCase() { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
  void init() {
    freshSettings();
    // The recorder is shared by the test functions; clearing it lets each count from zero.
    opened.urls.clear();
  }

  void pageHasASectionPerContext() {
    QFile page(helpPagePath());
    QVERIFY2(page.open(QIODevice::ReadOnly), qPrintable(helpPagePath()));
    const QByteArray html = page.readAll();
    // Searches for the fragment that helpUrl() really produces, so a change of its number format
    // shows up here as well as a missing section. Context 0 looks for id="0x0".
    for (unsigned context : {0u, kHelpGeneralSettings, kHelpHarvestSettings, kHelpPrimerSettings, kHelpComment}) {
      const QByteArray anchor = "id=\"" + helpUrl(context).fragment().toLatin1() + "\"";
      QVERIFY2(html.contains(anchor), anchor.constData());
    }
  }

  // The help gives the time-outs that the Primer dialog and primer take.
  void helpGivesPrimersTimeOutRange() {
    QFile page(helpPagePath());
    QVERIFY(page.open(QIODevice::ReadOnly));
    QVERIFY(
        page.readAll().contains("<th>Time-Out [ms]</th><td>a gap in the input longer than this ends a record (a "
                                "whole number from 10 to 10000)</td>"));
  }

  // In the program's own window, scrolled to the section, over the window
  // F1 was pressed in, with no browser asked.
  void f1ShowsThePageAtTheCurrentContext() {
    CQXPANELDlg mainWindow;
    mainWindow.show();
    QVERIFY(QTest::qWaitForWindowActive(&mainWindow));
    QTest::keyClick(&mainWindow, Qt::Key_F1);
    QVERIFY(CHelpWindow::current());
    QTRY_VERIFY(CHelpWindow::current()->isVisible());
    QCOMPARE(shownPage(), helpUrl(0));
    QCOMPARE(CHelpWindow::current()->parentWidget(), &mainWindow);
    QVERIFY(CHelpWindow::current()->browser()->toPlainText().contains("The main window"));
    {
      CDlgParamsInit dialog(&mainWindow);
      dialog.setModal(true);
      dialog.show();
      QVERIFY(QTest::qWaitForWindowActive(&dialog));
      QTest::keyClick(dialog.focusWidget() ? dialog.focusWidget() : &dialog, Qt::Key_F1);
      QCOMPARE(shownPage().fragment(), "0x18005");
      QCOMPARE(shownPage().toLocalFile(), helpPagePath());
      // It belongs to the modal dialog, which would otherwise block it.
      QCOMPARE(CHelpWindow::current()->parentWidget(), &dialog);
      QTRY_VERIFY(CHelpWindow::current()->isVisible());
      QVERIFY(CHelpWindow::current()->browser()->verticalScrollBar()->value() > 0);
    }
    QVERIFY(!CHelpWindow::current());  // closed with its dialog
    mainWindow.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&mainWindow));
    QTest::keyClick(&mainWindow, Qt::Key_F1);
    QCOMPARE(shownPage().fragment(), "0x0");
    QVERIFY(opened.urls.isEmpty());
  }

 private:
  HelpKeyFilter helpKeys;
  OpenedUrls opened;
};

QX_QT_TEST_MAIN(HelpTest)
#include "help_test.moc"
