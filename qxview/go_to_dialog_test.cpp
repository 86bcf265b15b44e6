// The Go To dialog: the numbers it reads, and OK only for a number within
// the file.
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QObject>
#include <QPushButton>
#include <QTest>

#include "qxview/go_to_dialog.h"
#include "repository/qt_test_main.h"
#include "ui_go_to_dialog.h"

// Checks the dialog from both ends: a table of texts for the static parser, then the OK button and
// number() of a real dialog driven through its line edit. In the table -1 stands for a text that
// must give no number.
class GoToDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void readsDecimalAndHex_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<qlonglong>("number");  // -1: none
    QTest::newRow("decimal") << "1234" << 1234LL;
    QTest::newRow("blanks") << "  42 " << 42LL;
    QTest::newRow("hex") << "0x1F" << 31LL;
    QTest::newRow("HEX") << "0XfF" << 255LL;
    QTest::newRow("empty") << "" << -1LL;
    QTest::newRow("bare 0x") << "0x" << -1LL;
    QTest::newRow("sign") << "-5" << -1LL;
    QTest::newRow("letters") << "12a" << -1LL;
    QTest::newRow("too long") << "99999999999999999999999" << -1LL;
  }
  void readsDecimalAndHex() {
    QFETCH(QString, text);
    QFETCH(qlonglong, number);
    const std::optional<uint64_t> n = CGoToDialog::parseNumber(text);
    // Whether there is a number is compared first, so the value is read only when parsing gave
    // one.
    QCOMPARE(n.has_value(), number >= 0);
    if (n) QCOMPARE(qlonglong(*n), number);
  }

  void okOnlyWithinTheFile() {
    CGoToDialog dialog;
    dialog.setLimits(0, 300, 5000);  // no records: a listing or a raw file
    QCOMPARE(dialog.target(), CGoToDialog::Line);
    QLineEdit* edit = dialog.findChild<QLineEdit*>(QStringLiteral("numberEdit"));
    QPushButton* ok = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    QVERIFY(!ok->isEnabled());
    edit->setText(QStringLiteral("299"));
    QVERIFY(ok->isEnabled());
    QCOMPARE(dialog.number(), std::optional<uint64_t>(299));
    // Numbers count from 0: with 300 lines, 299 is the last one and 300 is already outside.
    edit->setText(QStringLiteral("300"));
    QVERIFY(!ok->isEnabled());
    // The text stays 300 and only the target changes; 300 is below the 5000 bytes, so OK must be
    // enabled again without any typing.
    dialog.setTarget(CGoToDialog::Offset);
    QVERIFY(ok->isEnabled());
    QCOMPARE(dialog.number(), std::optional<uint64_t>(300));
  }
};

QX_QT_TEST_MAIN(GoToDialogTest)
#include "go_to_dialog_test.moc"
