// F1 opens the help page at the current help context, and the page has a
// section for every context.
#include "qxpanel/help.h"

#include <QDesktopServices>
#include <QFile>
#include <QObject>
#include <QTest>
#include <QUrl>

#include "qxpanel/dlgparamsinit.h"
#include "qxpanel/qxpaneldlg.h"
#include "qxpanel/settings_testing.h"
#include "repository/qt_test_main.h"

// Takes the URLs that the desktop would open.
class OpenedUrls : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> urls;
 public slots:
  // Has to be a slot, because QDesktopServices calls it by the name given to setUrlHandler().
  void open(const QUrl& url) { urls << url; }
};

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

  void f1OpensThePageAtTheCurrentContext() {
    CQXPANELDlg mainWindow;
    mainWindow.show();
    // Without a dialog the context is 0. The page must exist for this test, since showHelp()
    // returns without opening a URL when it does not.
    QTest::keyClick(&mainWindow, Qt::Key_F1);
    {
      // The inner block matters: leaving it destroys the dialog, whose HelpContextScope member
      // sets the context back to 0 before the third key press.
      CDlgParamsInit dialog(&mainWindow);
      dialog.show();
      // Sends the key where a user's press would go, to the focused control, or to the dialog
      // itself when no control has the focus.
      QTest::keyClick(dialog.focusWidget() ? dialog.focusWidget() : &dialog, Qt::Key_F1);
    }
    QTest::keyClick(&mainWindow, Qt::Key_F1);
    // One URL for each of the three presses: a press handled twice would raise the count.
    QCOMPARE(opened.urls.size(), 3);
    QCOMPARE(opened.urls[0], helpUrl(0));
    QCOMPARE(opened.urls[0].fragment(), "0x0");
    QCOMPARE(opened.urls[1].fragment(), "0x18005");
    // toLocalFile() leaves out the fragment, so this compares the path alone.
    QCOMPARE(opened.urls[1].toLocalFile(), helpPagePath());
    QCOMPARE(opened.urls[2].fragment(), "0x0");
  }

 private:
  HelpKeyFilter helpKeys;
  OpenedUrls opened;
};

QX_QT_TEST_MAIN(HelpTest)
#include "help_test.moc"
