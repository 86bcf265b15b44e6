// The texts of a box: button sets, the button text table with its
// replacements, the caller-defined captions, the Ctrl+C copy and the help
// file's name.
#include <QObject>
#include <QTest>

#include "repository/KorMessageBox/ButtonSets.h"
#include "repository/KorMessageBox/ButtonTexts.h"
#include "repository/KorMessageBox/ClipboardText.h"
#include "repository/KorMessageBox/HelpFile.h"
#include "repository/KorMessageBox/KorMessageBoxFlags.h"
#include "repository/KorMessageBox/KorMessageBoxOptions.h"
#include "repository/ResourceModule.h"
#include "repository/qt_test_main.h"

using namespace nsKORRepository;

namespace {

// Reduces a set to its command numbers in button order, so that one comparison checks the choice,
// the order and the count of the buttons.
QList<int> Commands(const ButtonSet& set) {
  QList<int> commands;
  for (const SetButton& b : set.buttons) commands << b.command;
  return commands;
}

}  // namespace

class BoxTextsTest : public QObject {
  Q_OBJECT
 private slots:
  void buttonSets_data() {
    QTest::addColumn<uint32_t>("type");
    QTest::addColumn<QList<int>>("commands");
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<bool>("okOnly");
    QTest::newRow("0") << MB_OK << QList<int>{1} << false << true;
    QTest::newRow("1") << MB_OKCANCEL << QList<int>{1, 2} << true << false;
    QTest::newRow("2") << MB_ABORTRETRYIGNORE << QList<int>{3, 4, 5} << false << false;
    // Each "to all" button comes directly after its plain one: 19 after 6 and 20 after 7, with
    // Cancel (2) last.
    QTest::newRow("3 all") << (MB_YESNOCANCEL | KMB_YES_ALL | KMB_NO_ALL) << QList<int>{6, 19, 7, 20, 2} << true
                           << false;
    // The two "to all" flags act separately: with only the No flag, 20 appears and 19 does not.
    QTest::newRow("4 no all") << (MB_YESNO | KMB_NO_ALL) << QList<int>{6, 7, 20} << false << false;
    QTest::newRow("5") << MB_RETRYCANCEL << QList<int>{4, 2} << true << false;
    QTest::newRow("6") << MB_CANCELTRYCONTINUE << QList<int>{2, 10, 11} << true << false;
    QTest::newRow("7") << KMB_SET_CONTINUE_ABORT << QList<int>{11, 3} << false << false;
    QTest::newRow("8") << KMB_SET_SKIP_SKIPALL_CANCEL << QList<int>{14, 15, 2} << true << false;
    QTest::newRow("9") << KMB_SET_IGNORE_IGNOREALL_CANCEL << QList<int>{5, 16, 2} << true << false;
    // The set has no Yes button to extend, so the flag adds nothing.
    QTest::newRow("1 with yes to all") << (MB_OKCANCEL | KMB_YES_ALL) << QList<int>{1, 2} << true << false;
    // A value outside the sets above still gets the single button 1, but it does not count as an
    // OK-only box as MB_OK does.
    QTest::newRow("15") << 0xFu << QList<int>{1} << false << false;
  }
  void buttonSets() {
    QFETCH(uint32_t, type);
    QFETCH(QList<int>, commands);
    QFETCH(bool, cancel);
    QFETCH(bool, okOnly);
    const ButtonSet set = ButtonSetOf(type);
    QCOMPARE(Commands(set), commands);
    // In the rows above this flag is true exactly when command 2 is among the buttons.
    QCOMPARE(set.has_cancel, cancel);
    QCOMPARE(set.ok_only, okOnly);
  }

  void checkBoxKinds() {
    // A bit of 0 stands for a box without a check box.
    QCOMPARE(CheckBoxKindOf(MB_OK).bit, 0u);
    // When several check box flags are set one wins: here "ask" goes before "show", and below
    // "tell" does too.
    QCOMPARE(CheckBoxKindOf(KMB_CHECK_SHOW | KMB_CHECK_ASK).text_index, int(kTextDontAsk));
    const CheckBoxKind tell = CheckBoxKindOf(KMB_CHECK_TELL | KMB_CHECK_SHOW);
    QCOMPARE(tell.bit, KMB_CHECK_TELL);
    QCOMPARE(tell.text_index, int(kTextDontTell));
    QCOMPARE(CheckBoxKindOf(KMB_CHECK_SHOW).text_index, int(kTextDontShow));
  }

  // Defaults; the report caption's string before its text; string
  // resources replace what they define unless KMB_NO_STRING_RESOURCES or
  // custom texts are given; custom texts replace their non-empty entries.
  void buttonTexts() {
    ResourceModule strings;
    strings.AddString(9001, QStringLiteral("Okay"));
    strings.AddString(9016, QStringLiteral("Report (string)"));
    strings.AddString(77, QStringLiteral("Send"));
    // One string is longer than a button text may be, to show the cut from 120 to 99 characters
    // below.
    strings.AddString(9007, QString(120, QLatin1Char('y')));
    KorMessageBoxOptions options;
    options.string_module = &strings;

    ButtonTextList texts = ButtonTexts(MB_OK, options);
    QCOMPARE(texts[kTextOk], QStringLiteral("Okay"));
    QCOMPARE(texts[kTextYes], QString(99, QLatin1Char('y')));
    // The module has no string for this entry, so the default text stays.
    QCOMPARE(texts[kTextNoAll], QStringLiteral("N&o to All"));
    QCOMPARE(texts[kTextReport], QStringLiteral("Re&port"));  // entry 12 never from 9016

    texts = ButtonTexts(MB_OK | KMB_NO_STRING_RESOURCES, options);
    QCOMPARE(texts[kTextOk], QStringLiteral("OK"));

    options.report_caption = QStringLiteral("Mail it");
    QCOMPARE(ButtonTexts(MB_OK, options)[kTextReport], QStringLiteral("Mail it"));
    options.report_caption_string = 77;
    // The text "Mail it" is still set, so this shows that the string resource wins over it.
    QCOMPARE(ButtonTexts(MB_OK, options)[kTextReport], QStringLiteral("Send"));

    options.use_custom_texts = true;
    options.custom_texts[kTextCancel] = QStringLiteral("Abbrechen");
    // The report entry is not taken from the custom texts; the check below still finds "Send",
    // which comes from string 77.
    options.custom_texts[kTextReport] = QStringLiteral("never used");
    texts = ButtonTexts(MB_OK, options);
    QCOMPARE(texts[kTextCancel], QStringLiteral("Abbrechen"));
    QCOMPARE(texts[kTextOk], QStringLiteral("OK"));  // no string resources with custom texts
    QCOMPARE(texts[kTextReport], QStringLiteral("Send"));
  }

  void customCaptions() {
    KorMessageBoxOptions options;
    // Covers three rules at once: the empty line between Two and Three yields no button, the list
    // stops after four captions so that Five is dropped, and the newline at the end adds nothing.
    options.custom_buttons = QStringLiteral("One\nTwo\n\nThree\nFour\nFive\n");
    QCOMPARE(CustomButtonCaptions(options), (QStringList{"One", "Two", "Three", "Four"}));
    ResourceModule strings;
    strings.AddString(40, QStringLiteral("Left\nRight"));
    options.string_module = &strings;
    // The custom text is still set, so the two captions show that a string that is found replaces
    // it completely.
    options.custom_buttons_string = 40;
    QCOMPARE(CustomButtonCaptions(options), (QStringList{"Left", "Right"}));
    options.custom_buttons_string = 41;  // missing: the text counts
    QCOMPARE(CustomButtonCaptions(options).size(), 4);
  }

  void clipboardText() {
    const QString separator = QString(27, QLatin1Char('-')) + "\r\n";
    QCOMPARE(
        ClipboardText("QXPANEL", "Card successfully read", {"OK"}),
        separator + "QXPANEL\r\n" + separator + "Card successfully read\r\n" + separator + "OK   \r\n" + separator);
    const QString text = ClipboardText(QString(1200, 'c'), QString(5000, 'm'),
                                       {"&Yes", "Y&es to All", QString(250, 'b'), "Don't ask me again"});
    QVERIFY(text.contains("\r\n" + QString(999, 'c') + "\r\n"));
    QVERIFY(text.contains("\r\n" + QString(3999, 'm') + "\r\n"));
    QVERIFY(text.contains("Yes   Yes to All   " + QString(198, 'b') + "   Don't ask me again   \r\n"));
  }

  void helpFile_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("help");
    QTest::newRow("no extension") << "/usr/bin/qxpanel"
                                  << "/usr/bin/qxpanel.hlp";
    QTest::newRow("extension") << "/opt/kor/QXPANEL.EXE"
                               << "/opt/kor/QXPANEL.hlp";
    QTest::newRow("dotted folder") << "/opt/kor.d/qxpanel"
                                   << "/opt/kor.d/qxpanel.hlp";
    QTest::newRow("hidden file") << "/opt/.qxpanel"
                                 << "/opt/.qxpanel.hlp";
  }
  void helpFile() {
    QFETCH(QString, program);
    QFETCH(QString, help);
    QCOMPARE(HelpFilePath(program), help);
  }

  void helpUrl() {
    // A help context other than 0 becomes the fragment of the file's URL as a decimal number; 0
    // gives the fragment "search" instead.
    QCOMPARE(HelpUrl("/usr/bin/qxpanel", 120).toString(), QStringLiteral("file:///usr/bin/qxpanel.hlp#120"));
    QCOMPARE(HelpUrl("/usr/bin/qxpanel", 0).fragment(), QStringLiteral("search"));
  }
};

QX_QT_TEST_MAIN(BoxTextsTest)
#include "BoxTexts_test.moc"
