// The main window: its menus, Enter and Esc, and the about dialog.
#include "qxpanel/qxpaneldlg.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QObject>
#include <QPixmap>
#include <QTest>

#include "qxpanel/aboutdlg.h"
#include "qxpanel/dialog_testing.h"
#include "qxpanel/settings_testing.h"
#include "repository/qt_test_main.h"

namespace {

QStringList texts(const QList<QAction*>& actions) {
  QStringList list;
  for (const QAction* action : actions) list << action->text();
  return list;
}

}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  // Destroying a window stores its position, so each test begins with fresh settings to stay
  // independent of the one before.
  void init() { freshSettings(); }

  void menusCarryTheCommands() {
    CQXPANELDlg window;
    QCOMPARE(window.windowTitle(), "Quorvex GUI");
    const QMenuBar* bar = window.findChild<QMenuBar*>();
    QVERIFY(bar);
    QCOMPARE(texts(bar->actions()),
             QStringList({"&Primer", "&Harvest", "&Settings", QString::fromUtf8("Inf&o über QXPANEL...")}));
    QCOMPARE(texts(bar->actions()[2]->menu()->actions()), QStringList({"&General", "&Primer", "&Harvest"}));
    QCOMPARE(bar->actions()[2]->menu()->actions()[1], control<QAction>(&window, 32773));
    QCOMPARE(window.contextMenuPolicy(), Qt::ActionsContextMenu);
    QCOMPARE(texts(window.actions()), QStringList({QString::fromUtf8("Inf&o über QXPANEL...")}));
    QVERIFY(!window.findChild<QLabel*>(QStringLiteral("pictureLabel"))->pixmap().isNull());
    QVERIFY(!window.windowIcon().isNull());
  }

  // Right after a command chosen from the menu bar too: the end-to-end
  // tests press the keys on a real display, where the menu bar would
  // otherwise keep the keyboard.
  void enterAndEscClose_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("Enter") << int(Qt::Key_Return);
    QTest::newRow("Esc") << int(Qt::Key_Escape);
  }
  void enterAndEscClose() {
    QFETCH(int, key);
    CQXPANELDlg window;
    window.show();
    // The keys are sent only once the window is active, so that focus is settled before the press.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key(key));
    QVERIFY(!window.isVisible());
    // Enter goes through keyPressEvent to accept(), Esc through the base class. No command is
    // running, so done() closes at once, and the result shows which way was taken.
    QCOMPARE(window.result(), key == Qt::Key_Escape ? int(QDialog::Rejected) : int(QDialog::Accepted));
  }

  // At a large font the first window shows its whole menu bar, and the
  // picture is drawn at the screen's pixel ratio (run by CTest also under
  // QT_FONT_DPI=144 and QT_SCALE_FACTOR=2).
  void firstWindowFitsItsMenuBar() {
    CQXPANELDlg window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QMenuBar* bar = window.findChild<QMenuBar*>();
    QVERIFY(window.width() >= bar->sizeHint().width());
    for (QAction* action : bar->actions())
      QVERIFY2(bar->actionGeometry(action).right() < bar->width(), qPrintable(action->text()));
    const auto* extension = bar->findChild<QWidget*>(QStringLiteral("qt_menubar_ext_button"));
    QVERIFY(!extension || !extension->isVisible());
    const QPixmap picture = window.findChild<QLabel*>(QStringLiteral("pictureLabel"))->pixmap();
    QCOMPARE(picture.devicePixelRatio(), window.devicePixelRatioF());
    QCOMPARE(picture.deviceIndependentSize().toSize(), QSize(320, 140));
  }

  void aboutShowsTheVersion() {
    CAboutDlg about;
    QCOMPARE(about.windowTitle(), QString::fromUtf8("Info über QXPANEL"));
    QCOMPARE(control<QLabel>(&about, 1016)->text(), "Version: 2.2.0.0");
  }
};

QX_QT_TEST_MAIN(MainWindowTest)
#include "qxpaneldlg_test.moc"
