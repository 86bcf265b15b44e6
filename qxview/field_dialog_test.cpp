// The field dialog: it gives back the choice it was opened with (decimal
// comma, axis and time format included), keeps an unusable expression
// from being taken, and shows what its purpose needs.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QRadioButton>
#include <QTest>

#include "qxview/field_dialog.h"
#include "repository/qt_test_main.h"

// Finds the widgets by their object names, so a widget renamed in the form makes findChild()
// return null here.
class FieldDialogTest : public QObject {
  Q_OBJECT
 private slots:
  // Delimiter and column are set although the kind is Pattern: the values of the kind not chosen
  // must come back too.
  void theChoiceComesBack() {
    FieldChoice choice;
    choice.kind = FieldChoice::Pattern;
    choice.delimiter = FieldChoice::Semicolon;
    choice.column = 4;
    choice.pattern = QStringLiteral("T=([0-9,]+)");
    choice.group = 1;
    choice.decimalComma = true;
    CFieldDialog dialog(CFieldDialog::PlotField);
    dialog.setChoice(choice);
    dialog.setRightAxis(true);
    const FieldChoice back = dialog.choice();
    QCOMPARE(back.kind, choice.kind);
    QCOMPARE(back.delimiter, choice.delimiter);
    QCOMPARE(back.column, choice.column);
    QCOMPARE(back.pattern, choice.pattern);
    QCOMPARE(back.group, choice.group);
    QVERIFY(back.decimalComma);
    QVERIFY(dialog.rightAxis());
  }

  void anUnusableExpressionIsNotTaken() {
    CFieldDialog dialog(CFieldDialog::PlotField);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Checking the button runs updateEnabled(), which enables the pattern edit; a disabled edit
    // would not take the typed keys.
    dialog.findChild<QRadioButton*>(QStringLiteral("patternButton"))->setChecked(true);
    QLineEdit* pattern = dialog.findChild<QLineEdit*>(QStringLiteral("patternEdit"));
    QTest::keyClicks(pattern, QStringLiteral("(unclosed"));
    // The line edit passes Return on to the dialog, which presses its default button, so this
    // takes the same way through accept() as OK.
    QTest::keyClick(pattern, Qt::Key_Return);
    QVERIFY(dialog.isVisible());
    QVERIFY(!dialog.findChild<QLabel*>(QStringLiteral("errorLabel"))->text().isEmpty());
    // Replaces the bad text as a whole; the same dialog must now close, so a refused try may leave
    // nothing behind that blocks the next.
    pattern->setText(QStringLiteral("T=([0-9.]+)"));
    QTest::keyClick(pattern, Qt::Key_Return);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
  }

  void eachPurposeShowsItsOwnChoices() {
    CFieldDialog field(CFieldDialog::PlotField);
    CFieldDialog time(CFieldDialog::TimeColumn);
    const auto shown = [](const CFieldDialog& d, const char* name) {
      // isVisibleTo() tells whether the widget would show if the dialog did. Neither dialog is
      // shown here, so isVisible() would be false for every widget.
      return d.findChild<QWidget*>(QLatin1String(name))->isVisibleTo(&d);
    };
    QVERIFY(shown(field, "axisBox"));
    QVERIFY(!shown(field, "timeFormatBox"));
    QVERIFY(!shown(time, "axisBox"));
    QVERIFY(shown(time, "timeFormatBox"));
    QCOMPARE(time.windowTitle(), QStringLiteral("Time Axis"));
    // The decimal comma is for numbers: in the time dialog, seconds only.
    QWidget* comma = time.findChild<QWidget*>(QStringLiteral("decimalCommaBox"));
    // Setting the format moves the combo box, whose change signal runs updateEnabled(); no other
    // call is needed before the check.
    time.setTimeFormat(TimeFormat::timeOfDay);
    QVERIFY(!comma->isEnabled());
    time.setTimeFormat(TimeFormat::seconds);
    QVERIFY(comma->isEnabled());
    QCOMPARE(time.timeFormat(), TimeFormat::seconds);
  }
};

QX_QT_TEST_MAIN(FieldDialogTest)
#include "field_dialog_test.moc"
