#include "repository/DialogUnits.h"

#include <QObject>
#include <QTest>
#include <climits>

#include "repository/qt_test_main.h"

using namespace nsKORRepository;

class DialogUnitsTest : public QObject {
  Q_OBJECT
 private slots:
  void convertsPixelsTruncatingTowardZero_data() {
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("right");
    QTest::addColumn<int>("bottom");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("cx");
    QTest::addColumn<int>("cy");
    // bx 6, by 13: the message box's example figures.
    QTest::newRow("icon") << 8 << 8 << 42 << 42 << 5 << 4 << 22 << 20;
    QTest::newRow("message") << 56 << 16 << 268 << 42 << 37 << 9 << 141 << 16;
    QTest::newRow("button") << 109 << 56 << 166 << 76 << 72 << 34 << 38 << 12;
    QTest::newRow("box") << 0 << 0 << 276 << 88 << 0 << 0 << 184 << 54;
    QTest::newRow("negative") << -7 << -14 << 0 << 0 << -4 << -8 << 4 << 8;
    // Past 536,870,912 pixels, times 4 leaves int: the result clamps.
    const int big = 600'000'000;
    QTest::newRow("wide") << 0 << 0 << big << 13 << 0 << 0 << 400'000'000 << 8;
    QTest::newRow("far right") << big << big << big + 6 << big + 13 << 400'000'000 << 369'230'769 << 4 << 8;
    QTest::newRow("int range") << INT_MIN << 0 << INT_MAX << 13 << -1'431'655'765 << 0 << INT_MAX << 8;
  }
  void convertsPixelsTruncatingTowardZero() {
    QFETCH(int, left);
    QFETCH(int, top);
    QFETCH(int, right);
    QFETCH(int, bottom);
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(int, cx);
    QFETCH(int, cy);
    const DialogRect r = PixelsToDialogUnits(left, top, right, bottom, DialogBaseUnits{6, 13});
    QCOMPARE(r.x, x);
    QCOMPARE(r.y, y);
    QCOMPARE(r.cx, cx);
    QCOMPARE(r.cy, cy);
  }

  // bx is the average letter width rounded to the nearest pixel, by the
  // font's height; both grow with the font.
  void baseUnitsFollowTheFont() {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    const DialogBaseUnits small = DialogBaseUnitsOf(font);
    const QFontMetrics metrics(font);
    const int letters =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    QVERIFY(qAbs(small.bx * 52 - letters) <= 26);
    QCOMPARE(small.by, metrics.height());
    font.setPixelSize(26);
    const DialogBaseUnits large = DialogBaseUnitsOf(font);
    QVERIFY(large.bx > small.bx);
    QVERIFY(large.by > small.by);
  }

  void dialogUnitsGoBackToThePixelsTheyCameFrom() {
    const DialogBaseUnits units{8, 16};
    const DialogRect r = PixelsToDialogUnits(16, 32, 96, 64, units);
    QCOMPARE(DialogUnitsToPixels(r, units), QRect(16, 32, 80, 32));
    // Units that would give pixels beyond int stop at its largest value.
    QCOMPARE(DialogUnitsToPixels(DialogRect{INT_MAX, 0, 0, 8}, units).x(), INT_MAX);
    QCOMPARE(DialogUnitsToPixels(DialogRect{0, 0, INT_MAX, 8}, units).width(), INT_MAX);
  }
};

QX_QT_TEST_MAIN(DialogUnitsTest)
#include "DialogUnits_test.moc"
