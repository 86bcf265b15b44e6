// Real message boxes, driven by keys and clicks while their loop runs.
#include "repository/KorMessageBox/KorMessageBox.h"

#include <QCheckBox>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QWindow>

#include "repository/KorMessageBox/AppMessageBox.h"
#include "repository/KorMessageBox/ButtonSets.h"
#include "repository/KorMessageBox/KorMessageBox_testing.h"
#include "repository/KorMessageBox/RememberedAnswers.h"
#include "repository/qt_test_main.h"

using namespace nsKORRepository;

// Catches the URLs that the Help button opens.
class UrlCatcher : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> urls;
 public slots:
  void open(const QUrl& url) { urls << url; }
};

class KorMessageBoxTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("QXPANEL")); }
  void init() { QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)).removeRecursively(); }

  // Escape and Close: 2 with Cancel, 1 in the OK-only box; every other set
  // ignores both, and its window has no close button. An ignoring box is
  // then answered with its check box ticked and its first button, which
  // only a box still open can give.
  void escapeAndClose_data() {
    QTest::addColumn<uint32_t>("type");
    QTest::addColumn<bool>("escape");
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("closeButton");
    const int ticked = KMB_CHECK_ASK;
    QTest::newRow("OK, Escape") << MB_OK << true << IDOK << true;
    QTest::newRow("OK, Close") << MB_OK << false << IDOK << true;
    QTest::newRow("OK/Cancel, Escape") << MB_OKCANCEL << true << IDCANCEL << true;
    QTest::newRow("Yes/No/Cancel, Close") << MB_YESNOCANCEL << false << IDCANCEL << true;
    QTest::newRow("Yes/No, Escape") << MB_YESNO << true << (ticked | IDYES) << false;
    QTest::newRow("Yes/No, Close") << MB_YESNO << false << (ticked | IDYES) << false;
    QTest::newRow("Abort/Retry/Ignore, Close") << MB_ABORTRETRYIGNORE << false << (ticked | IDABORT) << false;
    QTest::newRow("lone OK of set 12, Escape") << 0xCu << true << (ticked | IDOK) << false;
  }
  void escapeAndClose() {
    QFETCH(uint32_t, type);
    QFETCH(bool, escape);
    QFETCH(int, result);
    QFETCH(bool, closeButton);
    OnNextBox([&](QDialog* box) {
      QCOMPARE(box->windowFlags().testFlag(Qt::WindowCloseButtonHint), closeButton);
      QCOMPARE(box->windowHandle()->flags().testFlag(Qt::WindowCloseButtonHint), closeButton);
      if (escape)
        TypeKey(box, Qt::Key_Escape);
      else
        box->close();
      BoxButton(box, KMB_CTRL_CHECK)->click();
      BoxButton(box, BoxButtonNumbers(box).first())->click();
    });
    QCOMPARE(KorMessageBox(nullptr, "Message", "Caption", type | KMB_CHECK_ASK | KMB_SILENT), result);
  }

  // Default button bits count from 0; 0x500 in a two-button box is beyond
  // the row and makes the first button the default.
  void defaultButtonTakesReturn_data() {
    QTest::addColumn<uint32_t>("type");
    QTest::addColumn<int>("result");
    QTest::newRow("second") << (MB_YESNO | MB_DEFBUTTON2) << IDNO;
    QTest::newRow("0x500 of two") << (MB_YESNO | 0x500u) << IDYES;
  }
  void defaultButtonTakesReturn() {
    QFETCH(uint32_t, type);
    QFETCH(int, result);
    OnNextBox([](QDialog* box) { TypeKey(box, Qt::Key_Return); });
    QCOMPARE(KorMessageBox(nullptr, "Message", "Caption", type | KMB_SILENT), result);
  }

  // A bare letter presses the button whose access key it is, in either
  // case; a letter of no button, one with Control, and the lone OK (no
  // access key) do nothing, and Return then answers the default button.
  void accessKeyLetters_data() {
    QTest::addColumn<uint32_t>("type");
    QTest::addColumn<QString>("customButtons");
    QTest::addColumn<QList<QKeyCombination>>("keys");
    QTest::addColumn<int>("result");
    const QKeyCombination n(Qt::Key_N), shift_n(Qt::ShiftModifier, Qt::Key_N), x(Qt::Key_X), o(Qt::Key_O);
    QTest::newRow("n of Yes/No") << MB_YESNO << QString() << QList{n} << IDNO;
    QTest::newRow("N of Yes/No") << MB_YESNO << QString() << QList{shift_n} << IDNO;
    QTest::newRow("y of Yes/No") << MB_YESNO << QString() << QList{QKeyCombination(Qt::Key_Y)} << IDYES;
    QTest::newRow("e of Yes to All") << (MB_YESNOCANCEL | KMB_YES_ALL) << QString() << QList{QKeyCombination(Qt::Key_E)}
                                     << KMB_ID_YES_ALL;
    QTest::newRow("r of Abort/Retry/Ignore")
        << MB_ABORTRETRYIGNORE << QString() << QList{QKeyCombination(Qt::Key_R)} << IDRETRY;
    QTest::newRow("caller's &Later") << MB_OK << "&Save\n&Later" << QList{QKeyCombination(Qt::Key_L)} << KMB_ID_CUSTOM2;
    QTest::newRow("x, then n") << MB_YESNO << QString() << QList{x, n} << IDNO;
    QTest::newRow("Ctrl+N, then Return") << (MB_YESNO | MB_DEFBUTTON1) << QString()
                                         << QList{QKeyCombination(Qt::ControlModifier, Qt::Key_N),
                                                  QKeyCombination(Qt::Key_Return)}
                                         << IDYES;
    QTest::newRow("o of OK/Cancel, then Escape")
        << MB_OKCANCEL << QString() << QList{o, QKeyCombination(Qt::Key_Escape)} << IDCANCEL;
  }
  void accessKeyLetters() {
    QFETCH(uint32_t, type);
    QFETCH(QString, customButtons);
    QFETCH(QList<QKeyCombination>, keys);
    QFETCH(int, result);
    QStringList texts;
    OnNextBox([&](QDialog* box) {
      for (int number : BoxButtonNumbers(box)) texts << BoxButton(box, number)->text();
      for (const QKeyCombination key : keys) TypeKey(box, key.key(), key.keyboardModifiers());
      // A box that took none of the keys is closed without an answer (-1).
      QTimer::singleShot(2000, box, [box] { box->deleteLater(); });
    });
    KorMessageBoxOptions options;
    options.custom_buttons = customButtons;
    QCOMPARE(KorMessageBox(nullptr, "Message", "Caption", type | KMB_SILENT, &options), result);
    // The buttons keep their words.
    if (type == MB_YESNO) QCOMPARE(texts, (QStringList{"&Yes", "&No"}));
  }

  void noCaptionGivesError() {
    QString title;
    OnNextBox([&](QDialog* box) {
      title = box->windowTitle();
      TypeKey(box, Qt::Key_Return);
    });
    QCOMPARE(KorMessageBox(nullptr, "Message", nullptr, MB_OK | KMB_SILENT), IDOK);
    QCOMPARE(title, QStringLiteral("Error"));
  }

  // Counts 2, 1 on the default button, presses it one second after 1 with
  // bit 31; AppMessageBox reads that as the button itself.
  void timeOutPressesTheDefaultButton() {
    QStringList captions;
    OnNextBox([&](QDialog* box) {
      QAbstractButton* cancel = BoxButton(box, IDCANCEL);
      QTimer* watch = new QTimer(box);
      QObject::connect(watch, &QTimer::timeout, [&captions, cancel] {
        if (captions.isEmpty() || captions.last() != cancel->text()) captions << cancel->text();
      });
      watch->start(10);
    });
    KorMessageBoxOptions options;
    options.time_out = 2;
    QCOMPARE(KorMessageBox(nullptr, "Message", "Caption", MB_OKCANCEL | MB_DEFBUTTON2 | KMB_SILENT, &options),
             int(KMB_TIMED_OUT | IDCANCEL));
    // The caption restored as the box closes may be seen too.
    QCOMPARE(captions.mid(0, 3), (QStringList{"Cancel", "Cancel = 2", "Cancel = 1"}));
    QVERIFY(captions.size() == 3 || captions.last() == "Cancel");

    QCOMPARE(AppMessageBox("Message", MB_OK | KMB_SILENT, 0, 1), IDOK);
  }

  // 2000 seconds count as 10; a click on the background stops the count
  // and restores the caption.
  void clickStopsTheCountdown() {
    QString counting, after_click, later;
    OnNextBox([&](QDialog* box) {
      QAbstractButton* ok = BoxButton(box, IDOK);
      QVERIFY(QTest::qWaitFor([ok] { return ok->text() != "OK"; }, 5000));
      counting = ok->text();
      QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(2, 2));
      after_click = ok->text();
      QTest::qWait(1500);
      later = ok->text();
      TypeKey(box, Qt::Key_Return);
    });
    KorMessageBoxOptions options;
    options.time_out = 2000;
    QCOMPARE(KorMessageBox(nullptr, "Message", "Caption", MB_OK | KMB_SILENT, &options), IDOK);
    QCOMPARE(counting, QStringLiteral("OK = 10"));
    QCOMPARE(after_click, QStringLiteral("OK"));
    QCOMPARE(later, QStringLiteral("OK"));
  }

  // Buttons 1 to 26 disabled, Close refused and not offered, the caption
  // counting; then all enabled again and Close offered. Help and the check
  // box stay enabled.
  void disabledPeriod() {
    bool ok_enabled = true, help_enabled = false, check_enabled = false;
    QString counting;
    bool enabled_later = false, title_restored = false, close_button = true, close_button_later = false;
    OnNextBox([&](QDialog* box) {
      close_button = box->windowHandle()->flags().testFlag(Qt::WindowCloseButtonHint);
      ok_enabled = BoxButton(box, IDOK)->isEnabled();
      help_enabled = BoxButton(box, KMB_CTRL_HELP)->isEnabled();
      check_enabled = BoxButton(box, KMB_CTRL_CHECK)->isEnabled();
      box->close();  // refused: else the box would answer 2
      QVERIFY(QTest::qWaitFor([box] { return box->windowTitle() != "Caption"; }, 5000));
      counting = box->windowTitle();
      QAbstractButton* ok = BoxButton(box, IDOK);
      enabled_later = QTest::qWaitFor([ok] { return ok->isEnabled(); }, 5000);
      title_restored = box->windowTitle() == "Caption";
      close_button_later = box->windowHandle()->flags().testFlag(Qt::WindowCloseButtonHint);
      QVERIFY(box->isVisible());
      ok->click();
    });
    KorMessageBoxOptions options;
    options.disabled_period = 1;
    QCOMPARE(
        KorMessageBox(nullptr, "Message", "Caption", MB_OKCANCEL | MB_HELP | KMB_CHECK_SHOW | KMB_SILENT, &options),
        IDOK);
    QVERIFY(!ok_enabled);
    QVERIFY(help_enabled);
    QVERIFY(check_enabled);
    QCOMPARE(counting, QStringLiteral("Caption 1"));
    QVERIFY(enabled_later);
    QVERIFY(title_restored);
    QVERIFY(!close_button);
    QVERIFY(close_button_later);
  }

  // Ticked with Yes: 0x01000006, stored; the next call from the same site,
  // with any check-box flag, returns it without a box.
  void rememberedAnswer() {
    OnNextBox([](QDialog* box) {
      BoxButton(box, KMB_CTRL_CHECK)->click();
      BoxButton(box, IDYES)->click();
    });
    KorMessageBoxOptions options;
    options.module_name = "site.cpp";
    options.line = 12;
    QCOMPARE(KorMessageBox(nullptr, "Again?", "Caption", MB_YESNO | KMB_CHECK_ASK | KMB_SILENT, &options), 0x01000006);
    QCOMPARE(ReadRememberedAnswer(QString(), "site.cpp", 12), 0x01000006u);
    // No box opens now; one that did would be destroyed and counted.
    bool shown = false;
    const QPointer<QTimer> guard = OnNextBox([&](QDialog* box) {
      shown = true;
      box->deleteLater();
    });
    QCOMPARE(KorMessageBox(nullptr, "Again?", "Caption", MB_YESNO | KMB_CHECK_SHOW, &options), 0x01000006);
    delete guard.data();
    QVERIFY(!shown);
  }

  void tickedCancelStoresNothing() {
    OnNextBox([](QDialog* box) {
      BoxButton(box, KMB_CTRL_CHECK)->click();
      BoxButton(box, IDCANCEL)->click();
    });
    KorMessageBoxOptions options;
    options.module_name = "site.cpp";
    options.line = 13;
    QCOMPARE(KorMessageBox(nullptr, "Again?", "Caption", MB_YESNOCANCEL | KMB_CHECK_ASK | KMB_SILENT, &options),
             IDCANCEL);
    QCOMPARE(ReadRememberedAnswer(QString(), "site.cpp", 13), 0u);
  }

  void tellWinsOverShow() {
    QString text;
    OnNextBox([&](QDialog* box) {
      text = BoxButton(box, KMB_CTRL_CHECK)->text();
      BoxButton(box, IDOK)->click();
    });
    QCOMPARE(KorMessageBox(nullptr, "Message", "Caption", MB_OK | KMB_CHECK_TELL | KMB_CHECK_SHOW | KMB_SILENT), IDOK);
    QCOMPARE(text, QStringLiteral("Don't tell me again"));
  }

  // The front end's success box, copied: seven lines.
  void ctrlCCopiesTheBox() {
    OnNextBox([](QDialog* box) {
      TypeKey(box, Qt::Key_C, Qt::ControlModifier);
      TypeKey(box, Qt::Key_Return);
    });
    QCOMPARE(AppMessageBox("Card successfully read", MB_OK | KMB_SILENT), IDOK);
    const QString separator = QString(27, '-') + "\r\n";
    QCOMPARE(
        QGuiApplication::clipboard()->text(),
        separator + "QXPANEL\r\n" + separator + "Card successfully read\r\n" + separator + "OK   \r\n" + separator);
  }

  // A stop icon with MB_SYSTEMMODAL: the desktop's own box, which neither
  // returns nor stores a remembered answer.
  void systemModalStopBoxIsTheDesktopBox() {
    KorMessageBoxOptions options;
    options.module_name = "site.cpp";
    options.line = 14;
    WriteRememberedAnswer(QString(), "site.cpp", 14, 0x01000001u);
    bool desktop_box = false;
    QString title, text;
    OnNextBox([&](QDialog* box) {
      auto* message_box = qobject_cast<QMessageBox*>(box);
      desktop_box = message_box != nullptr;
      QVERIFY(message_box);
      title = box->windowTitle();
      text = message_box->text();
      QCOMPARE(message_box->buttons().size(), 2);
      message_box->button(QMessageBox::Cancel)->click();
    });
    QCOMPARE(KorMessageBox(nullptr, "Stop!", "Caption", MB_OKCANCEL | MB_ICONSTOP | MB_SYSTEMMODAL | KMB_CHECK_ASK,
                           &options),
             IDCANCEL);
    QVERIFY(desktop_box);
    QCOMPARE(title, QStringLiteral("Caption"));
    QCOMPARE(text, QStringLiteral("Stop!"));
  }

  // Five captions: four buttons, 23 to 26; they ignore Escape and offer no
  // Close.
  void callerDefinedButtons() {
    QList<int> numbers;
    QString fourth;
    OnNextBox([&](QDialog* box) {
      numbers = BoxButtonNumbers(box);
      fourth = BoxButton(box, KMB_ID_CUSTOM4)->text();
      QCOMPARE(box->findChild<QAbstractButton*>("customButton4"), BoxButton(box, KMB_ID_CUSTOM4));
      QVERIFY(!box->windowFlags().testFlag(Qt::WindowCloseButtonHint));
      TypeKey(box, Qt::Key_Escape);
      BoxButton(box, KMB_ID_CUSTOM4)->click();
    });
    KorMessageBoxOptions options;
    options.custom_buttons = "&Save\nSave &as\n&Discard\n&Later\nNever";
    QCOMPARE(KorMessageBox(nullptr, "Unsaved changes", "Caption", MB_OKCANCEL | KMB_SILENT, &options), KMB_ID_CUSTOM4);
    QCOMPARE(numbers, (QList<int>{23, 24, 25, 26}));
    QCOMPARE(fourth, QStringLiteral("&Later"));
  }

  // Help opens the help file beside the program at the context; Report
  // hands over the message and the report data. Both leave the box open.
  void helpAndReportKeepTheBoxOpen() {
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler("file", &catcher, "open");
    QString reported;
    uintptr_t reported_data = 0;
    OnNextBox([&](QDialog* box) {
      BoxButton(box, KMB_CTRL_HELP)->click();
      BoxButton(box, KMB_CTRL_REPORT)->click();
      BoxButton(box, IDOK)->click();  // the box is still open to take it
    });
    KorMessageBoxOptions options;
    options.help_context = 42;
    options.report_data = 7;
    options.report_caption = "Send &log";
    options.report_callback = [&](const QString& message, uintptr_t data) {
      reported = message;
      reported_data = data;
    };
    QCOMPARE(KorMessageBox(nullptr, "Message", "Caption", MB_OK | MB_HELP | KMB_SILENT, &options), IDOK);
    QDesktopServices::unsetUrlHandler("file");
    QCOMPARE(catcher.urls.size(), 1);
    QCOMPARE(catcher.urls[0].toLocalFile(), QCoreApplication::applicationFilePath() + ".hlp");
    QCOMPARE(catcher.urls[0].fragment(), QStringLiteral("42"));
    QCOMPARE(reported, QStringLiteral("Message"));
    QCOMPARE(reported_data, uintptr_t(7));
  }

  // Texts given as numbers come from the string module; buttons show
  // their table's defaults unless a string replaces them.
  void stringResources() {
    ResourceModule strings;
    strings.AddString(100, "From the table");
    strings.AddString(101, "Table caption");
    strings.AddString(9002, "Abbrechen");
    KorMessageBoxOptions options;
    options.string_module = &strings;
    QString title, cancel, ok;
    OnNextBox([&](QDialog* box) {
      title = box->windowTitle();
      cancel = BoxButton(box, IDCANCEL)->text();
      ok = BoxButton(box, IDOK)->text();
      TypeKey(box, Qt::Key_Escape);
    });
    QCOMPARE(KorMessageBox(nullptr, 100, 101, MB_OKCANCEL | KMB_SILENT, &options), IDCANCEL);
    QCOMPARE(title, QStringLiteral("Table caption"));
    QCOMPARE(cancel, QStringLiteral("Abbrechen"));
    QCOMPARE(ok, QStringLiteral("OK"));
  }

  // The band down to the message's bottom in the caller's colour (else the
  // window colour), the rest in the button face; the text in its colour.
  void bandColours() {
    QImage picture;
    int band_bottom = 0;
    const auto take_picture = [&](QDialog* box) {
      picture = box->grab().toImage();
      band_bottom = BoxControl(box, KMB_CTRL_MESSAGE)->geometry().bottom();
      TypeKey(box, Qt::Key_Return);
    };
    OnNextBox(take_picture);
    KorMessageBoxOptions options;
    options.background_colour = QColor(20, 40, 160);
    options.text_colour = QColor(250, 250, 0);
    KorMessageBox(nullptr, "MMMM", "Caption", MB_OK | KMB_SILENT, &options);
    QCOMPARE(picture.pixelColor(2, 2), options.background_colour);
    QCOMPARE(picture.pixelColor(2, band_bottom), options.background_colour);
    QCOMPARE(picture.pixelColor(2, band_bottom + 1), QApplication::palette().color(QPalette::Button));
    bool text_drawn = false;
    for (int y = 0; y < band_bottom && !text_drawn; ++y) {
      for (int x = 0; x < picture.width() && !text_drawn; ++x)
        text_drawn = picture.pixelColor(x, y) == options.text_colour;
    }
    QVERIFY(text_drawn);

    OnNextBox(take_picture);
    KorMessageBox(nullptr, "MMMM", "Caption", MB_OK | KMB_SILENT);
    QCOMPARE(picture.pixelColor(2, 2), QApplication::palette().color(QPalette::Base));
  }

  // The caller's icon by number (low 16 bits) or name, from the icon
  // module; neither found and no icon bits: no icon control.
  void callerIcon_data() {
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("icon");
    QTest::newRow("number") << 0x10005 << QString() << true;
    QTest::newRow("name") << 0 << "logger" << true;
    QTest::newRow("missing") << 6 << "card" << false;
  }
  void callerIcon() {
    QFETCH(int, number);
    QFETCH(QString, name);
    QFETCH(bool, icon);
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::darkGreen);
    ResourceModule icons;
    icons.AddIcon(5, QIcon(pixmap));
    icons.AddIcon("logger", QIcon(pixmap));
    KorMessageBoxOptions options;
    options.icon_module = &icons;
    options.icon_number = number;
    options.icon_name = name;
    bool has_icon = !icon;
    OnNextBox([&](QDialog* box) {
      has_icon = BoxControl(box, KMB_CTRL_ICON) != nullptr;
      TypeKey(box, Qt::Key_Return);
    });
    QCOMPARE(KorMessageBox(nullptr, "Message", "Caption", MB_OK | KMB_SILENT, &options), IDOK);
    QCOMPARE(has_icon, icon);
  }

  // The caller's position; the owner's centre otherwise.
  void position() {
    QPoint at;
    OnNextBox([&](QDialog* box) {
      at = box->frameGeometry().topLeft();
      TypeKey(box, Qt::Key_Return);
    });
    KorMessageBoxOptions options;
    options.x = 40;
    options.y = 30;
    KorMessageBox(nullptr, "Message", "Caption", MB_OK | KMB_SILENT, &options);
    QCOMPARE(at, QPoint(40, 30));

    QWidget owner;
    owner.setGeometry(100, 100, 600, 400);
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    QPoint centre;
    OnNextBox([&](QDialog* box) {
      centre = box->frameGeometry().center();
      TypeKey(box, Qt::Key_Return);
    });
    KorMessageBox(&owner, "Message", "Caption", MB_OK | KMB_SILENT);
    // Within the window frame, which is not known before the box shows.
    QVERIFY(qAbs(centre.x() - owner.frameGeometry().center().x()) <= 2);
    QVERIFY(qAbs(centre.y() - owner.frameGeometry().center().y()) <= 2);
  }

  // A message of one word of 65535 letters breaks into lines and loses
  // those the screen has no room for: the box and its button lie on the
  // screen, also next to an owner in the screen's corner.
  void aVeryLongWordFitsTheScreen() {
    const QString word(65535, QLatin1Char('x'));
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget owner;
    owner.setGeometry(area.right() - 120, area.bottom() - 80, 100, 60);
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    for (QWidget* owner_given : {static_cast<QWidget*>(nullptr), &owner}) {
      QRect box_area, button_area;
      OnNextBox([&](QDialog* box) {
        box_area = box->frameGeometry();
        QAbstractButton* ok = BoxButton(box, IDOK);
        button_area = QRect(ok->mapToGlobal(QPoint(0, 0)), ok->size());
        TypeKey(box, Qt::Key_Return);
      });
      QCOMPARE(KorMessageBox(owner_given, word, "Caption", MB_OK | MB_ICONERROR | KMB_SILENT), IDOK);
      QVERIFY2(area.contains(box_area), qPrintable(QStringLiteral("%1 x %2 at %3, %4 on %5 x %6")
                                                       .arg(box_area.width())
                                                       .arg(box_area.height())
                                                       .arg(box_area.x())
                                                       .arg(box_area.y())
                                                       .arg(area.width())
                                                       .arg(area.height())));
      QVERIFY(area.contains(button_area));
    }
  }

  // Pictures of a few boxes for the documentation, saved beside the test
  // program as kormessagebox-<name>.png.
  void screenshots_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<uint32_t>("type");
    QTest::addColumn<QString>("customButtons");
    QTest::addColumn<int>("timeOut");
    QTest::newRow("ok") << "Card successfully read" << MB_OK << QString() << 0;
    QTest::newRow("stop") << "Read done!\nThere were errors. Review Logfile !!" << (MB_OK | MB_ICONSTOP) << QString()
                          << 0;
    QTest::newRow("yes-to-all") << "The file record.bin exists already.\nDo you want to replace it?"
                                << (MB_YESNOCANCEL | MB_ICONQUESTION | KMB_YES_ALL) << QString() << 0;
    QTest::newRow("custom") << "The card holds a recording that has not been read yet." << (MB_ICONWARNING | MB_HELP)
                            << "&Read it first\n&Prepare anyway\nCancel" << 0;
    QTest::newRow("check") << "Remove the card from the logger now."
                           << (MB_OKCANCEL | MB_ICONINFORMATION | KMB_CHECK_ASK) << QString() << 0;
    QTest::newRow("time-out") << "The logger does not answer. Trying again." << (MB_RETRYCANCEL | MB_ICONWARNING)
                              << QString() << 9;
  }
  void screenshots() {
    QFETCH(QString, message);
    QFETCH(uint32_t, type);
    QFETCH(QString, customButtons);
    QFETCH(int, timeOut);
    const QString path = QDir(QCoreApplication::applicationDirPath())
                             .filePath(QStringLiteral("kormessagebox-%1.png").arg(QTest::currentDataTag()));
    bool saved = false;
    OnNextBox([&](QDialog* box) {
      if (timeOut > 0) {
        QAbstractButton* retry = BoxButton(box, IDRETRY);
        QVERIFY(QTest::qWaitFor([retry] { return retry->text().contains('='); }, 5000));
      }
      saved = box->grab().save(path);
      BoxButton(box, BoxButtonNumbers(box).first())->click();
    });
    KorMessageBoxOptions options;
    options.custom_buttons = customButtons;
    options.time_out = timeOut;
    KorMessageBox(nullptr, message, "QXPANEL", type | KMB_SILENT, &options);
    QVERIFY(saved);
  }
};

QX_QT_TEST_MAIN(KorMessageBoxTest)
#include "KorMessageBox_test.moc"
