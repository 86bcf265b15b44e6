#include "repository/CPersistentScreenPos.h"

#include <QDir>
#include <QGuiApplication>
#include <QObject>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <climits>

#include "repository/CAppSettings.h"
#include "repository/qt_test_main.h"

using namespace nsKORRepository;

// Runs on an offscreen screen of 1024 x 768 pixels without window frames
// (screen1024_testing.json, set up by the test's CTest entry).
class CPersistentScreenPosTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    QVERIFY2(QGuiApplication::primaryScreen()->size() == QSize(1024, 768),
             "needs the 1024 x 768 offscreen screen of its CTest entry");
  }
  void init() { QDir(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/KOR Labs")).removeRecursively(); }

  // Edges are exclusive at the right and bottom. For 900 to 1300 the right edge lies 276 beyond
  // 1024, so both edges move back by 276, giving x 624 and width 400. For -100 to 2000 the length
  // 2100 is cut first, giving -100 to 924, and then moved to 0 to 1024.
  void restoreFitsTheSavedPositionOntoTheScreen_data() {
    QTest::addColumn<QList<int>>("saved");  // left, right, top, bottom
    QTest::addColumn<QRect>("restored");
    QTest::newRow("fits") << QList<int>{10, 400, 20, 300} << QRect(10, 20, 390, 280);
    QTest::newRow("partly off the left") << QList<int>{-50, 750, 100, 400} << QRect(0, 100, 800, 300);
    QTest::newRow("partly off the right") << QList<int>{900, 1300, 100, 400} << QRect(624, 100, 400, 300);
    QTest::newRow("wider than the screen") << QList<int>{0, 2000, 100, 400} << QRect(0, 100, 1024, 300);
    QTest::newRow("wider and off the left") << QList<int>{-100, 2000, 100, 400} << QRect(0, 100, 1024, 300);
    QTest::newRow("partly above") << QList<int>{10, 400, -20, 300} << QRect(10, 0, 390, 320);
    QTest::newRow("partly below") << QList<int>{10, 400, 600, 900} << QRect(10, 468, 390, 300);
    QTest::newRow("higher than the screen") << QList<int>{10, 400, 0, 1000} << QRect(10, 0, 390, 768);
    // The distance between these edges is 4294967295, which overflows 32-bit arithmetic.
    QTest::newRow("extremes") << QList<int>{INT_MIN, INT_MAX, 100, 400} << QRect(0, 100, 1024, 300);
  }
  void restoreFitsTheSavedPositionOntoTheScreen() {
    QFETCH(QList<int>, saved);
    QFETCH(QRect, restored);
    Store(saved);
    QWidget window;
    // A starting geometry unlike any expected one, so a restore that does nothing fails the
    // comparison.
    window.setGeometry(5, 6, 200, 100);
    CPersistentScreenPos().RestorePosition(&window);
    QCOMPARE(window.geometry(), restored);
  }

  // A position that cannot be a window's (damaged by hand or by another
  // program) leaves the window where it is, as nothing saved does.
  void aDamagedPositionIsNotRestored_data() {
    QTest::addColumn<QList<int>>("saved");  // left, right, top, bottom
    QTest::newRow("nothing saved") << QList<int>{0, 0, 0, 0};
    QTest::newRow("no width") << QList<int>{100, 100, 20, 300};
    QTest::newRow("no height") << QList<int>{10, 400, 300, 300};
    QTest::newRow("inverted") << QList<int>{400, 10, 20, 300};
    QTest::newRow("inverted vertically") << QList<int>{10, 400, 300, 20};
    QTest::newRow("right of the screen") << QList<int>{2000, 2400, 100, 400};
    QTest::newRow("above the screen") << QList<int>{10, 400, -900, -500};
    QTest::newRow("far off") << QList<int>{-5000, -4600, 5000, 5300};
    QTest::newRow("inverted extremes") << QList<int>{INT_MAX, INT_MIN, 100, 400};
  }
  void aDamagedPositionIsNotRestored() {
    QFETCH(QList<int>, saved);
    Store(saved);
    QWidget window;
    window.setGeometry(5, 6, 200, 100);
    CPersistentScreenPos().RestorePosition(&window);
    QCOMPARE(window.geometry(), QRect(5, 6, 200, 100));
  }

  // A maximised window saves its restored position; restoring into a
  // maximised window keeps it maximised.
  void aMaximisedWindowRoundTrips() {
    const CPersistentScreenPos position(QStringLiteral("Main"));
    {
      QWidget window;
      window.setGeometry(100, 120, 300, 200);
      window.show();
      window.showMaximized();
      QVERIFY(QTest::qWaitForWindowExposed(&window));
      // Waits until the maximised size has arrived; only then do the current and the normal
      // geometry differ, which the saved values must show.
      QTRY_VERIFY(window.geometry().width() == 1024);
      position.SavePosition(&window);
    }
    const CAppSettings settings;
    QCOMPARE(settings.ReadNumber(QStringLiteral("WindowPos"), QStringLiteral("MainLeft"), 0), 100u);
    // The right edge is 100 + 300 and, below, the bottom edge is 120 + 200: edges are stored, not
    // sizes.
    QCOMPARE(settings.ReadNumber(QStringLiteral("WindowPos"), QStringLiteral("MainRight"), 0), 400u);
    QCOMPARE(settings.ReadNumber(QStringLiteral("WindowPos"), QStringLiteral("MainTop"), 0), 120u);
    QCOMPARE(settings.ReadNumber(QStringLiteral("WindowPos"), QStringLiteral("MainBottom"), 0), 320u);

    QWidget normal;
    position.RestorePosition(&normal);
    QCOMPARE(normal.geometry(), QRect(100, 120, 300, 200));

    QWidget maximised;
    maximised.showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(&maximised));
    position.RestorePosition(&maximised);
    QVERIFY(maximised.isMaximized());
    // The current geometry is that of the maximised window, so the restored position shows only in
    // the normal geometry.
    QCOMPARE(maximised.normalGeometry(), QRect(100, 120, 300, 200));
  }

  // Negative positions survive the unsigned store.
  void negativePositionsRoundTrip() {
    QWidget window;
    // The left edge -40 is stored as 4294967256 and read back as -40. The edges -40 and 260 then
    // move to 0 and 300, so the size stays.
    window.setGeometry(-40, -30, 300, 200);
    CPersistentScreenPos().SavePosition(&window);
    QWidget other;
    CPersistentScreenPos().RestorePosition(&other);
    QCOMPARE(other.geometry(), QRect(0, 0, 300, 200));
  }

  void aChildWidgetIsLeftAlone() {
    Store({10, 400, 20, 300});
    QWidget window;
    auto* child = new QWidget(&window);
    child->setGeometry(1, 2, 30, 40);
    CPersistentScreenPos().RestorePosition(child);
    QCOMPARE(child->geometry(), QRect(1, 2, 30, 40));
    CPersistentScreenPos().SavePosition(child);
    // Still the 10 from Store: saving the child, whose x is 1, wrote nothing.
    QCOMPARE(CAppSettings().ReadNumber(QStringLiteral("WindowPos"), QStringLiteral("Left"), 0), 10u);
  }

 private:
  // Takes left, right, top, bottom, in the order of the names below. The values are handed over
  // when settings is destroyed on return, before the caller restores.
  static void Store(const QList<int>& values) {
    CAppSettings settings;
    const char* names[] = {"Left", "Right", "Top", "Bottom"};
    for (int i = 0; i < 4; ++i) {
      settings.WriteNumber(QStringLiteral("WindowPos"), QString::fromLatin1(names[i]), static_cast<quint32>(values[i]));
    }
  }
};

QX_QT_TEST_MAIN(CPersistentScreenPosTest)
#include "CPersistentScreenPos_test.moc"
