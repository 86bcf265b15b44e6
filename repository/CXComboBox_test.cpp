#include "repository/CXComboBox.h"

#include <QLineEdit>
#include <QObject>
#include <QTest>

#include "repository/qt_test_main.h"

using namespace nsKORRepository;

class CXComboBoxTest : public QObject {
  Q_OBJECT
 private slots:
  void selectExactIgnoresCaseAndKeepsTheSelectionWhenNotFound() {
    CXComboBox box;
    QVERIFY(box.isEditable());
    QCOMPARE(box.LastExactMatch(), -1);
    box.addItems({QStringLiteral("COM1"), QStringLiteral("COM2"), QStringLiteral("com2"), QStringLiteral("COM10")});
    QVERIFY(box.SelectExact(QStringLiteral("com2")));
    QCOMPARE(box.LastExactMatch(), 1);  // the first match from the start
    QCOMPARE(box.currentIndex(), 1);
    QVERIFY(!box.SelectExact(QStringLiteral("COM")));  // a prefix is no match
    QCOMPARE(box.LastExactMatch(), -1);
    QCOMPARE(box.currentIndex(), 1);
    QCOMPARE(box.currentText(), QStringLiteral("COM2"));
  }

  void selectNumberFormatsTheValue() {
    CXComboBox box;
    box.addItems({QStringLiteral("1200"), QStringLiteral("9600"), QStringLiteral("115200")});
    // Start on another item, so that index 1 below proves a move.
    box.setCurrentIndex(2);
    QVERIFY(box.SelectNumber(9600, "%u"));
    QCOMPARE(box.currentIndex(), 1);
    QVERIFY(!box.SelectNumber(14400, "%u"));
    QCOMPARE(box.currentIndex(), 1);
    // The width pads to four digits, which 1200 already has, so the text still equals the item.
    QVERIFY(box.SelectNumber(1200, "%04u"));
    QCOMPARE(box.currentIndex(), 0);
  }

  // What the user typed counts only when it names an item.
  void getSelectedTextSelectsWhatWasTyped_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("index");
    QTest::newRow("an item") << "115200"
                             << "115200" << 2;
    QTest::newRow("an item in other case") << "com2"
                                           << "COM2" << 3;
    QTest::newRow("nothing it names") << "abc"
                                      << "" << -1;
    QTest::newRow("a prefix") << "96"
                              << "" << -1;
    QTest::newRow("emptied") << ""
                             << "" << -1;
  }
  void getSelectedTextSelectsWhatWasTyped() {
    QFETCH(QString, typed);
    QFETCH(QString, text);
    QFETCH(int, index);
    CXComboBox box;
    box.addItems({QStringLiteral("1200"), QStringLiteral("9600"), QStringLiteral("115200"), QStringLiteral("COM2")});
    box.setCurrentIndex(1);
    box.lineEdit()->selectAll();
    QTest::keyClick(box.lineEdit(), Qt::Key_Delete);
    QTest::keyClicks(box.lineEdit(), typed);
    QTest::keyClick(box.lineEdit(), Qt::Key_Return);  // adds nothing to the list
    QCOMPARE(box.count(), 4);
    QCOMPARE(box.GetSelectedText(), text);
    QCOMPARE(box.currentIndex(), index);
    QCOMPARE(box.lineEdit()->text(), text);
  }

  void getSelectedNumberReadsLikeStrtoul_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<int>("base");
    QTest::addColumn<quint32>("number");
    QTest::newRow("baud rate") << "115200" << 10 << 115200u;
    QTest::newRow("leading blanks") << "  42" << 10 << 42u;
    QTest::newRow("stops at a letter") << "12ab" << 10 << 12u;
    QTest::newRow("no digits") << "abc" << 10 << 0u;
    QTest::newRow("hexadecimal") << "0x1F" << 16 << 31u;
    // Base 0 lets strtoull take the base from the "0x".
    QTest::newRow("base from the prefix") << "0x1F" << 0 << 31u;
    QTest::newRow("largest") << "4294967295" << 10 << 0xFFFFFFFFu;
    // 2^32 fits into 64 bits without ERANGE, so this row reaches the magnitude test.
    QTest::newRow("beyond 32 bits") << "4294967296" << 10 << 0xFFFFFFFFu;
    QTest::newRow("minus one") << "-1" << 10 << 0xFFFFFFFFu;
    // 2^32 - 5 is 4294967291, or 0xFFFFFFFB.
    QTest::newRow("negative") << "-5" << 10 << 0xFFFFFFFBu;
    // A blank after the sign ends the number before its first digit.
    QTest::newRow("sign without digits") << "- 5" << 10 << 0u;
  }
  void getSelectedNumberReadsLikeStrtoul() {
    QFETCH(QString, item);
    QFETCH(int, base);
    QFETCH(quint32, number);
    CXComboBox box;
    box.addItem(item);
    box.setCurrentIndex(0);
    QCOMPARE(box.GetSelectedNumber(base), number);
  }

  void getSelectedNumberOfNoSelectionIsZero() {
    CXComboBox box;
    QCOMPARE(box.GetSelectedNumber(10), 0u);
    box.addItem(QStringLiteral("9600"));
    // The first item added to an empty box becomes current by itself, so the selection is taken
    // away again.
    box.setCurrentIndex(-1);
    QCOMPARE(box.GetSelectedNumber(10), 0u);
  }
};

QX_QT_TEST_MAIN(CXComboBoxTest)
#include "CXComboBox_test.moc"
