// The message box layout, number for number. Every case starts from the
// worked example: bx 6, by 13, a screen 1024 wide, a 32 x 32 icon, a message
// of 200 x 13, "My" 13 high, every button text 12 wide. The expected figures
// are worked out by hand in each case's comment.
#include "repository/KorMessageBox/MessageBoxLayout.h"

#include <QObject>
#include <QTest>

#include "repository/KorMessageBox/KorMessageBoxFlags.h"
#include "repository/qt_test_main.h"

using namespace nsKORRepository;

namespace {

LayoutInput ExampleInput(uint32_t type) {
  LayoutInput input;
  input.units = {6, 13};
  input.screen_width = 1024;
  input.type = type;
  input.icon_size = QSize(32, 32);
  input.has_icon = (type & MB_ICONMASK) != 0;
  input.message_size = QSize(200, 13);
  input.line_height = 13;
  input.text_widths.fill(12);
  return input;
}

bool SameRect(const DialogRect& a, const DialogRect& b) {
  return a.x == b.x && a.y == b.y && a.cx == b.cx && a.cy == b.cy;
}

// One button's expected number and pixel rectangle.
struct Expected {
  int number;
  PixelRect pixels;
};

void CompareButtons(const MessageBoxLayout& layout, const std::vector<Expected>& expected) {
  QCOMPARE(layout.buttons.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    QCOMPARE(layout.buttons[i].number, expected[i].number);
    QCOMPARE(layout.buttons[i].pixels, expected[i].pixels);
  }
}

}  // namespace

namespace QTest {
template <>
char* toString(const PixelRect& r) {
  return qstrdup(QByteArray::number(r.left) + ", " + QByteArray::number(r.top) + " - " + QByteArray::number(r.right) +
                 ", " + QByteArray::number(r.bottom));
}
}  // namespace QTest

class MessageBoxLayoutTest : public QObject {
  Q_OBJECT
 private slots:
  void roundsHalvesAwayFromZero() {
    QCOMPARE(MulDivRound(12, 13, 8), 20);  // 19.5
    QCOMPARE(MulDivRound(10, 13, 8), 16);  // 16.25
    QCOMPARE(MulDivRound(1, 13, 8), 2);    // 1.625
    QCOMPARE(MulDivRound(-12, 13, 8), -20);
    QCOMPARE(MulDivRound(38, 6, 4), 57);
  }

  void wrapWidth_data() {
    QTest::addColumn<uint32_t>("type");
    QTest::addColumn<int>("options");
    QTest::addColumn<int>("width");
    QTest::newRow("classic") << MB_OK << 0 << 592;                                               // 512 + 80
    QTest::newRow("classic, icon") << MB_ICONERROR << 0 << 544;                                  // 592 - 48
    QTest::newRow("modern") << MB_OK << KMB_OPT_MODERN << 502;                                   // 512 - 10
    QTest::newRow("modern, icon") << MB_ICONQUESTION << KMB_OPT_MODERN << 454;                   // 502 - 48
    QTest::newRow("narrow") << MB_OK << KMB_OPT_NARROW << 341;                                   // 1024 / 3
    QTest::newRow("narrow wins") << MB_ICONWARNING << (KMB_OPT_NARROW | KMB_OPT_MODERN) << 293;  // 341 - 48
  }
  void wrapWidth() {
    QFETCH(uint32_t, type);
    QFETCH(int, options);
    QFETCH(int, width);
    LayoutInput input = ExampleInput(type);
    input.options = options;
    QCOMPARE(MessageWrapWidth(input), width);
  }

  // Wb = M(38, 6, 4) = 57, Hb = M(12, 13, 8) = 20; message (16, 16)-(228, 42)
  // moved right by 8 + 32; icon (8, 8)-(42, 42); B = 268 + 8; Y = 42 + 5 + 9;
  // OK at (276 - 57) / 2; height 56 + 20 + 12.
  void theWorkedExample() {
    const MessageBoxLayout layout = LayOutMessageBox(ExampleInput(MB_OK | MB_ICONERROR));
    QVERIFY(layout.has_icon);
    QCOMPARE(layout.icon.pixels, (PixelRect{8, 8, 42, 42}));
    QCOMPARE(layout.message.pixels, (PixelRect{56, 16, 268, 42}));
    CompareButtons(layout, {{IDOK, {109, 56, 166, 76}}});
    QCOMPARE(layout.box, QSize(276, 88));
    QVERIFY(!layout.band);
    QVERIFY(!layout.has_check);
    QVERIFY(SameRect(layout.units, {0, 0, 184, 54}));
    QVERIFY(SameRect(layout.icon.units, {5, 4, 22, 20}));
    QVERIFY(SameRect(layout.message.units, {37, 9, 141, 16}));
    QVERIFY(SameRect(layout.buttons[0].units, {72, 34, 38, 12}));
  }

  // A message of 100 lines (1300 high) and a screen for boxes of 400: the
  // box would be 1300 + 75 high, so 975 / 13 = 75 lines go; the message
  // keeps 325, (56, 16)-(268, 354), and the box is 400 high, OK at 368.
  // A one-line message is never cut.
  void tooTallAMessageLosesLines() {
    LayoutInput input = ExampleInput(MB_OK | MB_ICONERROR);
    input.message_size = QSize(200, 1300);
    input.max_box_height = 400;
    MessageBoxLayout layout = LayOutMessageBox(input);
    QCOMPARE(layout.message.pixels, (PixelRect{56, 16, 268, 354}));
    CompareButtons(layout, {{IDOK, {109, 368, 166, 388}}});
    QCOMPARE(layout.box, QSize(276, 400));

    input.max_box_height = 401;  // 974 too many: still 75 lines
    QCOMPARE(LayOutMessageBox(input).box, QSize(276, 400));

    input.message_size = QSize(200, 13);
    input.max_box_height = 50;
    QCOMPARE(LayOutMessageBox(input).box, QSize(276, 88));
  }

  // Modern: Wb = 57 + M(6, 6, 4) = 66, Hb = 20 + M(1, 13, 8) = 22, m = 24.
  // Icon (24, 24)-(58, 58); message (16, 32)-(228, 74) moved right by 56;
  // B = 284 + 24; the band forces Y = 74 + 5 + 9 = 88 and right buttons:
  // OK at 308 - 66 - 16 = 226; height 88 + 22 + 12 = 122.
  // Units: box 1232/6, 976/13; icon 96/6, 192/13, 136/6, 272/13; message
  // 288/6, 256/13, 848/6, 336/13; OK 904/6, 704/13, 264/6, 176/13.
  void modernOneLine() {
    LayoutInput input = ExampleInput(MB_OK | MB_ICONERROR);
    input.options = KMB_OPT_MODERN;
    const MessageBoxLayout layout = LayOutMessageBox(input);
    QCOMPARE(layout.icon.pixels, (PixelRect{24, 24, 58, 58}));
    QCOMPARE(layout.message.pixels, (PixelRect{72, 32, 284, 74}));
    CompareButtons(layout, {{IDOK, {226, 88, 292, 110}}});
    QCOMPARE(layout.box, QSize(308, 122));
    QVERIFY(layout.band);
    QVERIFY(SameRect(layout.units, {0, 0, 205, 75}));
    QVERIFY(SameRect(layout.icon.units, {16, 14, 22, 20}));
    QVERIFY(SameRect(layout.message.units, {48, 19, 141, 25}));
    QVERIFY(SameRect(layout.buttons[0].units, {150, 54, 44, 13}));
  }

  // Two lines (h 26 > 13): the message (72, 32)-(284, 87) moves up to the
  // icon's top 24, keeping its height 55; Y = 79 + 5 + 9 = 93; height 127.
  void modernTwoLines() {
    LayoutInput input = ExampleInput(MB_OK | MB_ICONERROR);
    input.options = KMB_OPT_MODERN;
    input.message_size = QSize(200, 26);
    const MessageBoxLayout layout = LayOutMessageBox(input);
    QCOMPARE(layout.icon.pixels.top, 24);
    QCOMPARE(layout.message.pixels, (PixelRect{72, 24, 284, 79}));
    CompareButtons(layout, {{IDOK, {226, 93, 292, 115}}});
    QCOMPARE(layout.box, QSize(308, 127));
    QVERIFY(SameRect(layout.message.units, {48, 14, 141, 33}));
    QVERIFY(SameRect(layout.units, {0, 0, 205, 78}));
  }

  // OK/Cancel without icon: message (16, 16)-(228, 42), B = 228; two
  // buttons of 57, T = 120; Y = 47; height 79. Centred X = 108 / 2 = 54;
  // right-aligned X = 228 - 120 - 16 = 92. KMB_YES_ALL adds nothing here.
  void okCancelRow_data() {
    QTest::addColumn<uint32_t>("type");
    QTest::addColumn<int>("options");
    QTest::addColumn<int>("x");
    QTest::newRow("centred") << MB_OKCANCEL << 0 << 54;
    QTest::newRow("right buttons") << MB_OKCANCEL << KMB_OPT_RIGHT_BUTTONS << 92;
    QTest::newRow("yes to all ignored") << (MB_OKCANCEL | KMB_YES_ALL | KMB_NO_ALL) << 0 << 54;
  }
  void okCancelRow() {
    QFETCH(uint32_t, type);
    QFETCH(int, options);
    QFETCH(int, x);
    LayoutInput input = ExampleInput(type);
    input.options = options;
    input.text_widths[kTextCancel] = 36;
    const MessageBoxLayout layout = LayOutMessageBox(input);
    QVERIFY(!layout.has_icon);
    QCOMPARE(layout.message.pixels, (PixelRect{16, 16, 228, 42}));
    CompareButtons(layout, {{IDOK, {x, 47, x + 57, 67}}, {IDCANCEL, {x + 63, 47, x + 120, 67}}});
    QCOMPARE(layout.box, QSize(228, 79));
    QVERIFY(SameRect(layout.units, {0, 0, 152, 48}));
    QVERIFY(SameRect(layout.buttons[0].units, {x * 4 / 6, 28, 38, 12}));
  }

  // A caller's background colour gives the band and 9 more above the row:
  // Y = 42 + 5 + 9 = 56, height 88; B stays 228, OK at (228 - 57) / 2 = 85.
  void backgroundColourLowersTheRow() {
    LayoutInput input = ExampleInput(MB_OK);
    input.background_colour = true;
    const MessageBoxLayout layout = LayOutMessageBox(input);
    QVERIFY(layout.band);
    CompareButtons(layout, {{IDOK, {85, 56, 142, 76}}});
    QCOMPARE(layout.box, QSize(228, 88));
  }

  // A time-out widens each button by Wc = M(13, 6, 4) = 20: OK 77 wide at
  // (228 - 77) / 2 = 75. Yes/No/Cancel with both "to All" buttons: five of
  // 77, T = 385 + 24 = 409, B = 441, X = 16.
  void timeOutWidensTheButtons() {
    LayoutInput input = ExampleInput(MB_OK);
    input.time_out = true;
    CompareButtons(LayOutMessageBox(input), {{IDOK, {75, 47, 152, 67}}});

    input.type = MB_YESNOCANCEL | KMB_YES_ALL | KMB_NO_ALL;
    const MessageBoxLayout layout = LayOutMessageBox(input);
    CompareButtons(layout, {{IDYES, {16, 47, 93, 67}},
                            {KMB_ID_YES_ALL, {99, 47, 176, 67}},
                            {IDNO, {182, 47, 259, 67}},
                            {KMB_ID_NO_ALL, {265, 47, 342, 67}},
                            {IDCANCEL, {348, 47, 425, 67}}});
    QCOMPARE(layout.box.width(), 441);
  }

  // Message 50 wide: B = 78, then T + 32 = 89. The check box's width is
  // max(120 + 20, 57) + Hc 16 = 156 > 89, so B = 172 and OK sits at
  // 115 / 2 = 57. The check box (17, 79)-(173, 95) ends the box at 103 and
  // widens it to 17 + 156 = 173.
  void checkBoxWiderThanTheRow() {
    LayoutInput input = ExampleInput(MB_OK | KMB_CHECK_ASK | KMB_CHECK_TELL);
    input.message_size = QSize(50, 13);
    input.text_widths[kTextDontAsk] = 120;
    const MessageBoxLayout layout = LayOutMessageBox(input);
    CompareButtons(layout, {{IDOK, {57, 47, 114, 67}}});
    QVERIFY(layout.has_check);
    QCOMPARE(layout.check_text_index, int(kTextDontAsk));
    QCOMPARE(layout.check.number, KMB_CTRL_CHECK);
    QCOMPARE(layout.check.pixels, (PixelRect{17, 79, 173, 95}));
    QCOMPARE(layout.box, QSize(173, 103));
    QVERIFY(SameRect(layout.check.units, {11, 48, 104, 9}));
    QVERIFY(SameRect(layout.units, {0, 0, 115, 63}));
  }

  // Caller-defined widths 30, 50, 70, 10 give buttons 57, 70, 90, 57;
  // T = 274 + 18 = 292, B = 324, X = 16. They replace the set.
  void callerDefinedButtons() {
    LayoutInput input = ExampleInput(MB_YESNOCANCEL);
    input.custom_widths = {30, 50, 70, 10};
    const MessageBoxLayout layout = LayOutMessageBox(input);
    CompareButtons(layout, {{KMB_ID_CUSTOM1, {16, 47, 73, 67}},
                            {KMB_ID_CUSTOM2, {79, 47, 149, 67}},
                            {KMB_ID_CUSTOM3, {155, 47, 245, 67}},
                            {KMB_ID_CUSTOM4, {251, 47, 308, 67}}});
    for (int i = 0; i < 4; ++i) {
      QCOMPARE(layout.buttons[i].custom_index, i);
      QCOMPARE(layout.buttons[i].text_index, -1);
    }
    QCOMPARE(layout.box, QSize(324, 79));
    QVERIFY(SameRect(layout.units, {0, 0, 216, 48}));
  }

  // Help "&Help" 30 and Report 45 follow the set: 57, 57, 65;
  // T = 179 + 12 = 191, B = max(228, 223), X = 37 / 2 = 18.
  void helpAndReportFollowTheSet() {
    LayoutInput input = ExampleInput(MB_OK | MB_HELP);
    input.report = true;
    input.text_widths[kTextHelp] = 30;
    input.text_widths[kTextReport] = 45;
    const MessageBoxLayout layout = LayOutMessageBox(input);
    CompareButtons(
        layout, {{IDOK, {18, 47, 75, 67}}, {KMB_CTRL_HELP, {81, 47, 138, 67}}, {KMB_CTRL_REPORT, {144, 47, 209, 67}}});
    QCOMPARE(layout.buttons[1].text_index, int(kTextHelp));
    QCOMPARE(layout.buttons[2].text_index, int(kTextReport));
    QCOMPARE(layout.box, QSize(228, 79));
  }

  void defaultButton_data() {
    QTest::addColumn<uint32_t>("type");
    QTest::addColumn<int>("position");
    QTest::newRow("first") << (MB_YESNO | MB_DEFBUTTON1) << 1;
    QTest::newRow("second") << (MB_YESNO | MB_DEFBUTTON2) << 2;
    QTest::newRow("beyond the row") << (MB_YESNO | MB_DEFBUTTON3) << 1;
    QTest::newRow("0x500 in two buttons") << (MB_YESNO | 0x500u) << 1;
    QTest::newRow("0x500: the sixth") << (MB_YESNOCANCEL | KMB_YES_ALL | KMB_NO_ALL | MB_HELP | 0x500u) << 6;
    QTest::newRow("0x600 and above") << (MB_YESNOCANCEL | KMB_YES_ALL | KMB_NO_ALL | MB_HELP | 0x600u) << 1;
    QTest::newRow("help counts") << (MB_OK | MB_HELP | MB_DEFBUTTON2) << 2;
  }
  void defaultButton() {
    QFETCH(uint32_t, type);
    QFETCH(int, position);
    QCOMPARE(LayOutMessageBox(ExampleInput(type)).default_button, position);
  }
};

QX_QT_TEST_MAIN(MessageBoxLayoutTest)
#include "MessageBoxLayout_test.moc"
