// The three settings dialogs and the comment dialog, driven as a user
// drives them, against the settings store of a fresh installation.
#include <signal.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "qxpanel/dialog_testing.h"
#include "qxpanel/dlginitcomment.h"
#include "qxpanel/dlgparamsgeneral.h"
#include "qxpanel/dlgparamsinit.h"
#include "qxpanel/dlgparamsread.h"
#include "qxpanel/kor_drivers_testing.h"
#include "qxpanel/modal_script_testing.h"
#include "qxpanel/save_file_dialog_fake.h"
#include "qxpanel/settings.h"
#include "qxpanel/settings_testing.h"
#include "repository/CXComboBox.h"
#include "repository/KorMessageBox/KorMessageBox_testing.h"
#include "repository/qt_test_main.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

using nsKORRepository::CXComboBox;

namespace {

CXComboBox* combo(const QWidget* dialog, int id) { return control<CXComboBox>(dialog, id); }

// Primer's range, said for every time-out the dialog refuses.
const QString kTimeOutRange = QStringLiteral("The time-out must be a whole number from 10 to 10000 ms.");

// A click near the control's left end: on a check box or radio button
// that is where its indicator is.
void click(const QWidget* dialog, int id) {
  // On a button 24 pixels high the click lands at (8, 12). It is sent to the button itself, which
  // ignores it while disabled, so a test must have the control enabled first.
  QAbstractButton* button = control<QAbstractButton>(dialog, id);
  QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(8, button->height() / 2));
}

// Changes a single hint of the default style, the one that gives dialog buttons icons, and passes
// the others on. It lets a test show that the program's message boxes keep their buttons plain
// even where the desktop style asks for icons.
class ButtonIconsStyle : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returned) const override {
    if (hint == SH_DialogButtonBox_ButtonsHaveIcons) return 1;
    return QProxyStyle::styleHint(hint, option, widget, returned);
  }
};

// Selecting first makes the first key replace the shown entry; otherwise the new text would be
// joined to the old one.
void typeInto(CXComboBox* box, const QString& text) {
  box->lineEdit()->selectAll();
  QTest::keyClicks(box->lineEdit(), text);
}

}  // namespace

// Each test stores what it needs, opens a dialog, works its controls by their ids (1 is OK, 2 is
// Cancel) and looks at the store. readSetting gives the default for an absent value, so it cannot
// tell "never written" from "written as the default"; where that difference matters the tests ask
// storedSetting instead.
class SettingsDialogsTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    // Qt Test calls init() and cleanup() around every test function and every data row, so no row
    // sees what an earlier one stored.
    freshSettings();
    drivers = std::make_unique<KorDrivers>();
    // The serial devices are those of a folder of the test's own: none,
    // unless a test makes some.
    serialRoot = std::make_unique<QTemporaryDir>();
    // Set before a test builds its dialog, because General's port list is already filled when its
    // constructor returns.
    qputenv("QX_SERIAL_ROOT", serialRoot->path().toLocal8Bit());
  }
  void cleanup() {
    // The variable is unset before its folder is deleted, so it does not name a folder that is
    // gone.
    drivers.reset();
    qunsetenv("QX_SERIAL_ROOT");
    serialRoot.reset();
  }

  // --- General -----------------------------------------------------------

  void generalWithoutDriversOffersNoDriver() {
    CDlgParamsGeneral dialog;
    QCOMPARE(helpContext(), kHelpGeneralSettings);
    QCOMPARE(dialog.windowTitle(), "General Parameters");
    // The probe runs beside the dialog. QTRY_VERIFY keeps the events going until it has ended; the
    // checks on the driver's controls are only settled after that.
    QTRY_VERIFY(dialog.driversProbed());
    QVERIFY(control<QRadioButton>(&dialog, 1007)->isChecked());
    QVERIFY(!control<QRadioButton>(&dialog, 1008)->isEnabled());
    QCOMPARE(dialog.findChild<QLabel*>("pcCardStatusLabel")->text(), "no PC Card driver found");
    QCOMPARE(entries(combo(&dialog, 1009)),
             QStringList({"COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8", "COM9"}));
    QCOMPARE(entries(combo(&dialog, 1000)),
             QStringList({"115200", "57600", "38400", "19200", "9600", "4800", "2400", "1200"}));
    QCOMPARE(combo(&dialog, 1009)->currentText(), "COM1");
    QCOMPARE(combo(&dialog, 1000)->currentText(), "115200");
    QCOMPARE(combo(&dialog, 1010)->count(), 0);
    QVERIFY(!combo(&dialog, 1010)->isEnabled());
    // Building the dialog has written nothing. readSetting would give 1 here in either case.
    QVERIFY(!storedSetting("General/UseLogger"));

    dialog.show();
    click(&dialog, 1);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // The stored driver stays for when it answers again.
    QVERIFY(!storedSetting("General/PCMCIADriver"));
    QVERIFY(!storedSetting("General/PCMCIASocket"));
    QCOMPARE(readSetting(Settings::LgrPort), "COM1");
    QCOMPARE(readSetting(Settings::LgrBaud), 115200u);
    // OK turns Review from its default 1 to 0, and with that the operations are no longer refused.
    QCOMPARE(readSetting(Settings::Review), 0u);
  }

  // A driver that stops answering neither holds the dialog nor changes
  // the stored choice: OK before it answered, or after none did, keeps
  // the PC Card driver and its socket.
  void silentDriverKeepsTheStoredChoice() {
    QVERIFY2(drivers->install("pellix97", 2), drivers->error().c_str());
    writeSetting(Settings::UseLogger, 0);
    writeSetting(Settings::PCMCIASocket, 1);
    // A stopped process still exists but runs no code, so a request to it stays unanswered. That
    // is a different case from a driver that is not there at all.
    drivers->signal(SIGSTOP);
    // The first round presses OK while the probe is still running, the second after it has given
    // up. The second starts from what the first left in the store, so a loss in either one shows.
    for (bool waitForTheProbe : {false, true}) {
      QElapsedTimer timer;
      timer.start();
      {
        CDlgParamsGeneral dialog;
        dialog.show();
        // The time includes the constructor and show(). A dialog that waited for the driver while
        // opening would need the full 10 s and fail here.
        QVERIFY(timer.elapsed() < 5000);  // a driver's time-out is 10 s
        QVERIFY(control<QRadioButton>(&dialog, 1008)->isChecked());
        if (waitForTheProbe) {
          // The limit has to lie above the driver's time-out of 10 s; the usual 5 s of QTRY_VERIFY
          // would end too early.
          QTRY_VERIFY_WITH_TIMEOUT(dialog.driversProbed(), 15000);
          QCOMPARE(dialog.findChild<QLabel*>("pcCardStatusLabel")->text(), "no PC Card driver found");
          // Still enabled although no driver was found, because the PC Card is the stored way.
          // With the logger stored, as in generalWithoutDriversOffersNoDriver, the same button is
          // disabled.
          QVERIFY(control<QRadioButton>(&dialog, 1008)->isEnabled());
        } else {
          QVERIFY(!dialog.driversProbed());
          QVERIFY(dialog.findChild<QLabel*>("pcCardStatusLabel")->isVisible());
          QCOMPARE(dialog.findChild<QLabel*>("pcCardStatusLabel")->text(), "looking for PC Card drivers…");
        }
        // Measures from the click to the end of the block, and so includes the dialog's
        // destructor, which has to stop a probe that is still waiting.
        timer.restart();
        click(&dialog, 1);
      }
      QVERIFY(timer.elapsed() < 5000);  // the probe stops with the dialog
      QCOMPARE(readSetting(Settings::UseLogger), 0u);
      QCOMPARE(readSetting(Settings::PCMCIADriver), "pellix97");
      QCOMPARE(readSetting(Settings::PCMCIASocket), 1u);
    }
    // Ordinary signals stay pending on a stopped process, so it is set going again before
    // cleanup() drops the drivers.
    drivers->signal(SIGCONT);
  }

  // A USB adapter (a pseudo-terminal behind ttyUSB0 and a by-id name) is
  // listed after COM9 by its by-id name, stored by it on OK and selected
  // again by it.
  void generalListsTheSerialDevicesAndStoresOneByItsName() {
    // O_NOCTTY keeps the terminal from becoming the test's controlling terminal. The other side
    // can be opened only after grantpt and unlockpt, and exists while `master` stays open.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    QVERIFY(master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0);
    const QString root = serialRoot->path();
    QVERIFY(QDir(root).mkpath("dev/serial/by-id"));
    QVERIFY(QFile::link(QString::fromLocal8Bit(ptsname(master)), root + "/dev/ttyUSB0"));
    const QString byId = root + "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0";
    // The target is relative to the link's own folder: two steps up from dev/serial/by-id is dev,
    // where ttyUSB0 lies. symlink() stores the text just as it is given.
    QVERIFY(symlink("../../ttyUSB0", byId.toLocal8Bit().constData()) == 0);
    {
      CDlgParamsGeneral dialog;
      QCOMPARE(entries(combo(&dialog, 1009)),
               QStringList({"COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8", "COM9", byId}));
      // Entries 0 to 8 are COM1 to COM9, so the adapter is entry 9. Its tool tip also names the
      // device that the link leads to.
      QCOMPARE(combo(&dialog, 1009)->itemData(9, Qt::ToolTipRole).toString(),
               "usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0 (ttyUSB0)");
      combo(&dialog, 1009)->setCurrentIndex(9);
      dialog.show();
      click(&dialog, 1);
    }
    QCOMPARE(readSetting(Settings::LgrPort), byId);
    CDlgParamsGeneral again;
    QCOMPARE(combo(&again, 1009)->currentText(), byId);
    ::close(master);
  }

  void generalListsTheSocketsOfTheStoredDriver() {
    QVERIFY2(drivers->install("pellix97", 3), drivers->error().c_str());
    {
      CDlgParamsGeneral dialog;
      QTRY_VERIFY(dialog.driversProbed());
      QVERIFY(control<QRadioButton>(&dialog, 1008)->isEnabled());
      QCOMPARE(entries(combo(&dialog, 1010)), QStringList({"pellix97"}));
      QCOMPARE(combo(&dialog, 1010)->currentText(), "pellix97");
      // Three sockets are numbered from 0, so the last one is 2.
      QCOMPARE(entries(combo(&dialog, 1011)), QStringList({"0", "1", "2"}));
      QCOMPARE(combo(&dialog, 1011)->currentText(), "0");
      // The logger is chosen: only its lists can be used.
      QVERIFY(combo(&dialog, 1009)->isEnabled());
      QVERIFY(!combo(&dialog, 1010)->isEnabled());
      QVERIFY(!combo(&dialog, 1011)->isEnabled());
    }
    // The dialog has been destroyed at the end of the block, and its help context has gone with
    // it.
    QCOMPARE(helpContext(), 0u);
  }

  void radioButtonWritesSurviveCancel() {
    QVERIFY2(drivers->install("pellix97", 2), drivers->error().c_str());
    CDlgParamsGeneral dialog;
    dialog.show();
    click(&dialog, 1008);
    // The choice of the way is stored at the click itself, not at OK. This is why the Cancel at
    // the end of this test does not bring the logger back.
    QCOMPARE(readSetting(Settings::UseLogger), 0u);
    QVERIFY(control<QRadioButton>(&dialog, 1008)->isChecked());
    QVERIFY(combo(&dialog, 1010)->isEnabled());
    QVERIFY(combo(&dialog, 1011)->isEnabled());
    QVERIFY(!combo(&dialog, 1009)->isEnabled());
    QVERIFY(!combo(&dialog, 1000)->isEnabled());
    // Switching back selects the stored values again.
    combo(&dialog, 1000)->setCurrentIndex(3);
    // Entry 3 is 19200, which was shown but never stored. Switching to the logger reads the store
    // again, so the list goes back to 115200.
    click(&dialog, 1007);
    QCOMPARE(readSetting(Settings::UseLogger), 1u);
    QCOMPARE(combo(&dialog, 1000)->currentText(), "115200");
    click(&dialog, 1008);
    click(&dialog, 2);
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(readSetting(Settings::UseLogger), 0u);
    // Cancel does not count as a review: Review stays absent, reads as 1, and the operations are
    // still refused.
    QVERIFY(!storedSetting("General/Review"));
    QVERIFY(!storedSetting("General/LgrPort"));
  }

  void changingTheDriverRefillsTheSockets() {
    QVERIFY2(drivers->install("pellix97", 3), drivers->error().c_str());
    QVERIFY2(drivers->install("tavpc", 2), drivers->error().c_str());
    // A driver that reports no sockets is not offered.
    QVERIFY2(drivers->install("empty", 0), drivers->error().c_str());
    // Socket 2 fits pellix97, which has 0 to 2, but not the stored driver tavpc, which has 0 and
    // 1. The test needs this mismatch for both halves.
    writeSetting(Settings::UseLogger, 0);
    writeSetting(Settings::PCMCIADriver, "tavpc");
    writeSetting(Settings::PCMCIASocket, 2);
    CDlgParamsGeneral dialog;
    dialog.show();
    QTRY_VERIFY(dialog.driversProbed());
    QCOMPARE(entries(combo(&dialog, 1010)), QStringList({"pellix97", "tavpc"}));
    // The stored driver, though it sorts after the other.
    QCOMPARE(combo(&dialog, 1010)->currentText(), "tavpc");
    QCOMPARE(entries(combo(&dialog, 1011)), QStringList({"0", "1"}));
    QCOMPARE(combo(&dialog, 1011)->currentText(), "");  // socket 2 is not among them

    // Up moves from entry 1 to entry 0. The refilled socket list then selects the stored socket 2,
    // though the box was blank just before: the selection comes from the store and not from what
    // was shown.
    QTest::keyClick(combo(&dialog, 1010), Qt::Key_Up);
    QCOMPARE(combo(&dialog, 1010)->currentText(), "pellix97");
    QCOMPARE(entries(combo(&dialog, 1011)), QStringList({"0", "1", "2"}));
    QCOMPARE(combo(&dialog, 1011)->currentText(), "2");
    click(&dialog, 1);
    QCOMPARE(readSetting(Settings::PCMCIADriver), "pellix97");
    QCOMPARE(readSetting(Settings::PCMCIASocket), 2u);
  }

  void storedValuesOutsideTheListsAreNotKept() {
    QVERIFY2(drivers->install("pellix97", 1), drivers->error().c_str());
    QVERIFY2(drivers->install("tavpc", 1), drivers->error().c_str());
    writeSetting(Settings::LgrPort, "COM10");
    // One off from the entry 57600, so a match has to be exact and not merely near.
    writeSetting(Settings::LgrBaud, 57601);
    writeSetting(Settings::PCMCIADriver, "Pellix97");  // the driver list compares case
    CDlgParamsGeneral dialog;
    dialog.show();
    QTRY_VERIFY(dialog.driversProbed());
    QCOMPARE(combo(&dialog, 1009)->currentText(), "");
    QCOMPARE(combo(&dialog, 1000)->currentText(), "115200");    // the default instead
    QCOMPARE(combo(&dialog, 1010)->currentText(), "pellix97");  // the first entry instead
    click(&dialog, 1);
    // A port that is not listed leaves the box blank, and OK stores that blank over COM10. The
    // baud rate and the driver take a listed entry instead.
    QCOMPARE(readSetting(Settings::LgrPort), "");
    QCOMPARE(readSetting(Settings::LgrBaud), 115200u);
    QCOMPARE(readSetting(Settings::PCMCIADriver), "pellix97");
  }

  // --- Primer ------------------------------------------------------------

  void primerShowsTheDefaults() {
    CDlgParamsInit dialog;
    QCOMPARE(helpContext(), kHelpPrimerSettings);
    QCOMPARE(dialog.windowTitle(), "Parameters for Primer");
    QCOMPARE(entries(combo(&dialog, 1000)),
             QStringList({"115200", "54600", "38400", "19200", "9600", "4800", "2400", "1200", "600"}));
    QCOMPARE(entries(combo(&dialog, 1002)), QStringList({"8", "7"}));
    QCOMPARE(entries(combo(&dialog, 1001)), QStringList({"N", "E", "O"}));
    QCOMPARE(entries(combo(&dialog, 1003)), QStringList({"1", "2"}));
    QCOMPARE(entries(combo(&dialog, 1004)), QStringList({"stop_logger", "overwrite_old"}));
    QCOMPARE(entries(combo(&dialog, 1005)), QStringList({"recording", "outofmemory"}));
    // The order is baud rate, data bits, parity, stop bits, full memory, RTS and time-out, and has
    // to stay that of the expected list below.
    const QStringList shown = {combo(&dialog, 1000)->currentText(),      combo(&dialog, 1002)->currentText(),
                               combo(&dialog, 1001)->currentText(),      combo(&dialog, 1003)->currentText(),
                               combo(&dialog, 1004)->currentText(),      combo(&dialog, 1005)->currentText(),
                               control<QLineEdit>(&dialog, 1006)->text()};
    QCOMPARE(shown, QStringList({"9600", "8", "N", "1", "stop_logger", "recording", "250"}));
  }

  void primerSelectsStoredTextsWithoutRegardToCase() {
    writeSetting(Settings::SrcParity, "e");
    writeSetting(Settings::SrcBaud, 57600);  // not in the list (it has 54600): the default
    CDlgParamsInit dialog;
    dialog.show();
    QCOMPARE(combo(&dialog, 1001)->currentText(), "E");
    QCOMPARE(combo(&dialog, 1000)->currentText(), "9600");
    click(&dialog, 1);
    // OK stores the entry as the list spells it, so the stored "e" comes back as "E".
    QCOMPARE(readSetting(Settings::SrcParity), "E");
    QCOMPARE(readSetting(Settings::SrcBaud), 9600u);
    QCOMPARE(readSetting(Settings::SrcDataBits), 8u);
    QCOMPARE(readSetting(Settings::MemFull), "stop_logger");
    QCOMPARE(readSetting(Settings::TimeOut), 250u);
    QCOMPARE(readSetting(Settings::Review), 0u);
  }

  // Stored values that are in no list show the defaults, and OK stores
  // those, so that a preparation gets values it takes.
  void storedValuesInNoListShowTheDefaults() {
    // One unlisted value for each of Primer's lists but the baud rate, which the test before this
    // one covers. The empty text counts as unlisted too.
    writeSetting(Settings::SrcDataBits, 99);
    writeSetting(Settings::SrcParity, "Q");
    writeSetting(Settings::MemFull, "explode");
    writeSetting(Settings::SrcStopBits, 3);
    writeSetting(Settings::RtsCtrl, "");
    {
      CDlgParamsInit dialog;
      dialog.show();
      QCOMPARE(combo(&dialog, 1002)->currentText(), "8");
      QCOMPARE(combo(&dialog, 1001)->currentText(), "N");
      QCOMPARE(combo(&dialog, 1004)->currentText(), "stop_logger");
      QCOMPARE(combo(&dialog, 1003)->currentText(), "1");
      QCOMPARE(combo(&dialog, 1005)->currentText(), "recording");
      click(&dialog, 1);
    }
    QCOMPARE(readSetting(Settings::SrcDataBits), 8u);
    QCOMPARE(readSetting(Settings::SrcParity), "N");
    QCOMPARE(readSetting(Settings::MemFull), "stop_logger");
    QCOMPARE(readSetting(Settings::SrcStopBits), 1u);
    QCOMPARE(readSetting(Settings::RtsCtrl), "recording");

    // The same for Harvest's two lists. The filter is checked through the store alone, after OK.
    writeSetting(Settings::Format, "EBCDIC");
    writeSetting(Settings::Filter, "some");
    {
      CDlgParamsRead dialog;
      dialog.show();
      QCOMPARE(combo(&dialog, 1013)->currentText(), "raw");
      click(&dialog, 1);
    }
    QCOMPARE(readSetting(Settings::Format), "raw");
    QCOMPARE(readSetting(Settings::Filter), "all");
  }

  void primerDropsATypedBaudRateThatIsNoEntry() {
    CDlgParamsInit dialog;
    dialog.show();
    typeInto(combo(&dialog, 1000), "57600");
    click(&dialog, 1);
    // A typed text that is no entry is stored as 0, not as the number typed. This differs from an
    // unlisted value read from the store, which shows the default 9600.
    QCOMPARE(readSetting(Settings::SrcBaud), 0u);
  }

  void primerTimeOutMustBeANumber() {
    // A desktop style whose dialog buttons carry icons, as some do.
    const QString previousStyle = QApplication::style()->name();
    // QApplication takes ownership of the new style and deletes the one it replaces, so the old
    // one is remembered by name and made again at the end.
    QApplication::setStyle(new ButtonIconsStyle);
    CDlgParamsInit dialog;
    dialog.show();
    QLineEdit* field = control<QLineEdit>(&dialog, 1006);
    field->setText("abc");
    QString message;
    bool buttonsWithIcons = false;
    // Set up before the click, because the box is modal: the click on OK returns only after the
    // box has been closed, which reject() does here.
    nsKORRepository::OnNextBox([&](QDialog* box) {
      message = boxMessage(box);
      // Like every other box of the program, over the dialog.
      QCOMPARE(box->parentWidget(), &dialog);
      for (const QAbstractButton* button : box->findChildren<QAbstractButton*>())
        buttonsWithIcons = buttonsWithIcons || !button->icon().isNull();
      box->reject();
    });
    click(&dialog, 1);
    QCOMPARE(message, kTimeOutRange);
    QVERIFY(!buttonsWithIcons);
    QVERIFY(dialog.isVisible());
    // The result 0 is also that of Cancel, so the check that the dialog is still visible is what
    // shows that it was not closed.
    QCOMPARE(dialog.result(), 0);
    QCOMPARE(dialog.focusWidget(), field);
    // The field has the focus with its whole text selected, so the next key typed replaces the
    // refused value.
    QCOMPARE(field->selectedText(), "abc");
    QVERIFY(!storedSetting("General/Review"));
    // The baud rate was valid and is still absent: the time-out is checked before any field is
    // stored, so a refusal leaves no half-written set.
    QVERIFY(!storedSetting("Primer/SrcBaud"));

    // The number is read from the front: the blank before it and the letters after it are passed
    // over. "abc" has no number at its front and is refused.
    field->setText(" 300ms");
    click(&dialog, 1);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(readSetting(Settings::TimeOut), 300u);
    QApplication::setStyle(previousStyle);
  }

  // Primer takes 10 to 10000 ms: what it would refuse once the card is
  // open is refused here, as "abc" is, with the same message.
  void primerTimeOutStaysInTheOptionsRange_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("stored");  // -1: refused
    QTest::newRow("largest") << "10000" << 10000;
    QTest::newRow("smallest") << "10" << 10;
    // A sign in front is read as part of the number, so "+40" is 40, while "-5" below is read as
    // negative and refused.
    QTest::newRow("plus sign") << "+40" << 40;
    QTest::newRow("one above") << "10001" << -1;
    QTest::newRow("one below") << "9" << -1;
    QTest::newRow("5") << "5" << -1;
    QTest::newRow("20000") << "20000" << -1;
    QTest::newRow("zero") << "0" << -1;
    // Cut to 16 bits this would be 70000 - 65536 = 4464, which lies in the range, so the check has
    // to come before any narrowing.
    QTest::newRow("70000") << "70000" << -1;
    // This is 2 to the power of 32, which cut to 32 bits would be 0.
    QTest::newRow("beyond 32 bits") << "4294967296" << -1;
    QTest::newRow("negative") << "-5" << -1;
    QTest::newRow("blanks only") << "   " << -1;
  }
  void primerTimeOutStaysInTheOptionsRange() {
    QFETCH(QString, text);
    QFETCH(int, stored);
    CDlgParamsInit dialog;
    dialog.show();
    control<QLineEdit>(&dialog, 1006)->setText(text);
    QString message;
    QTimer* answer = nsKORRepository::OnNextBox([&](QDialog* box) {
      message = boxMessage(box);
      box->reject();
    });
    click(&dialog, 1);
    if (stored < 0) {
      QCOMPARE(message, kTimeOutRange);
      QVERIFY(dialog.isVisible());
      QVERIFY(!storedSetting("Primer/TimeOut"));
    } else {
      // No box appeared, so the timer is still waiting. It refers to the local `message` and would
      // otherwise answer a box of a later row.
      delete answer;
      QCOMPARE(message, QString());
      QCOMPARE(dialog.result(), int(QDialog::Accepted));
      QCOMPARE(readSetting(Settings::TimeOut), uint32_t(stored));
    }
  }

  // --- Harvest -----------------------------------------------------------

  void harvestShowsTheDefaults() {
    CDlgParamsRead dialog;
    QCOMPARE(helpContext(), kHelpHarvestSettings);
    QCOMPARE(dialog.windowTitle(), "Parameters for Harvest");
    QCOMPARE(control<QLineEdit>(&dialog, 1010)->text(), "Harvest.dat");
    QVERIFY(control<QCheckBox>(&dialog, 1017)->isChecked());
    QVERIFY(!control<QCheckBox>(&dialog, 1018)->isChecked());
    QVERIFY(!control<QCheckBox>(&dialog, 1020)->isChecked());
    QCOMPARE(entries(combo(&dialog, 1013)), QStringList({"ASCII", "binary", "raw"}));
    QCOMPARE(entries(combo(&dialog, 1014)), QStringList({"all", "init_and_data", "init_only"}));
    QCOMPARE(combo(&dialog, 1013)->currentText(), "raw");
    QCOMPARE(combo(&dialog, 1014)->currentText(), "all");
  }

  void harvestBrowseCancelledKeepsWhatWasTyped() {
    FakeSaveFileDialog files;
    // The first answer, a null QString, is Cancel; the second is a chosen path. The two clicks on
    // Browse use them up in this order.
    files.answers = {QString(), QStringLiteral("/data/chosen.dat")};
    CDlgParamsRead dialog;
    dialog.show();
    QLineEdit* name = control<QLineEdit>(&dialog, 1010);
    name->setText("typed.dat");
    click(&dialog, 1018);
    click(&dialog, 1015);
    // The dialog proposes the text in the field, not the stored name, which is still Harvest.dat.
    QCOMPARE(files.proposed, QStringList({"typed.dat"}));
    QCOMPARE(name->text(), "typed.dat");
    // The tick set before browsing is not stored yet. It has to survive the cancelled file dialog
    // as well.
    QVERIFY(control<QCheckBox>(&dialog, 1018)->isChecked());

    click(&dialog, 1015);
    QCOMPARE(name->text(), "/data/chosen.dat");
    // The small letters select the entry "ASCII", and OK stores the spelling of the list.
    combo(&dialog, 1013)->SelectExact("ascii");
    // The time stamp is on by default, so this click clears it and 0 is stored. The click on 1018
    // above went the other way, from 0 to 1.
    click(&dialog, 1017);
    click(&dialog, 1);
    QCOMPARE(readSetting(Settings::FileData), "/data/chosen.dat");
    QCOMPARE(readSetting(Settings::Format), "ASCII");
    QCOMPARE(readSetting(Settings::Filter), "all");
    QCOMPARE(readSetting(Settings::TimeStamp), 0u);
    QCOMPARE(readSetting(Settings::CreateComment), 1u);
    QCOMPARE(readSetting(Settings::CreateOpts), 0u);
    QCOMPARE(readSetting(Settings::Review), 0u);
  }

  // --- Comment -----------------------------------------------------------

  // Its title "About to initialize a card" was cut by the title bar.
  void commentDialogIsAsWideAsItsTitle() {
    CDlgInitComment dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // The title is measured in bold, and the dialog has to be more than 100 pixels wider than
    // that: a title of 200 pixels needs a width of at least 301.
    QFont bold = dialog.font();
    bold.setBold(true);
    QVERIFY(dialog.width() > QFontMetrics(bold).horizontalAdvance(dialog.windowTitle()) + 100);
  }

  void commentDialogKeepsTheStoredCommentWhenCleared() {
    writeSetting(Settings::Comment, "run 7, north mast");
    {
      CDlgInitComment dialog;
      QCOMPARE(helpContext(), kHelpComment);
      QCOMPARE(dialog.windowTitle(), "About to initialize a card");
      dialog.show();
      QLineEdit* field = control<QLineEdit>(&dialog, 1018);
      QCOMPARE(field->text(), "run 7, north mast");
      // OK on an emptied field closes the dialog as usual but leaves the stored comment as it was.
      field->clear();
      click(&dialog, 1);
      QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }
    QCOMPARE(readSetting(Settings::Comment), "run 7, north mast");
    CDlgInitComment dialog;
    dialog.show();
    control<QLineEdit>(&dialog, 1018)->setText("run 8");
    click(&dialog, 2);
    QCOMPARE(readSetting(Settings::Comment), "run 7, north mast");
    // Cancel only closes the dialog. The object is still there, so it can take a text and an OK
    // once more.
    control<QLineEdit>(&dialog, 1018)->setText("run 8");
    click(&dialog, 1);
    QCOMPARE(readSetting(Settings::Comment), "run 8");
  }

  // The field takes what the card holds, 65535 bytes, pasted whole, and
  // says when a text is longer instead of cutting it.
  void commentDialogTakesWhatTheCardHolds_data() {
    QTest::addColumn<QString>("comment");
    QTest::addColumn<bool>("taken");
    QTest::newRow("65535 bytes") << QString(65535, QLatin1Char('a')) << true;
    QTest::newRow("65536 bytes") << QString(65536, QLatin1Char('a')) << false;
    // The limit counts bytes, not characters: this letter takes two bytes in UTF-8, so 32768 of
    // them make 65536, one more than fits.
    QTest::newRow("two bytes a character") << QString(32768, QChar(0xE4)) << false;
  }
  void commentDialogTakesWhatTheCardHolds() {
    QFETCH(QString, comment);
    QFETCH(bool, taken);
    writeSetting(Settings::Comment, "stored");
    CDlgInitComment dialog;
    dialog.show();
    QLineEdit* field = control<QLineEdit>(&dialog, 1018);
    QApplication::clipboard()->setText(comment);
    // Selected first so that the paste replaces the stored comment instead of being added to it.
    field->selectAll();
    field->paste();
    // A QLineEdit cuts its text at 32767 characters unless told otherwise, so the full length
    // shows that the dialog has raised this limit.
    QCOMPARE(field->text().size(), comment.size());
    QString message;
    QTimer* answer = nsKORRepository::OnNextBox([&](QDialog* box) {
      message = boxMessage(box);
      box->reject();
    });
    click(&dialog, 1);
    if (taken) {
      delete answer;
      QCOMPARE(dialog.result(), int(QDialog::Accepted));
      QCOMPARE(readSetting(Settings::Comment), comment);
    } else {
      QVERIFY2(message.startsWith("The comment is too long for the card: "), qPrintable(message));
      QVERIFY(dialog.isVisible());
      QCOMPARE(readSetting(Settings::Comment), "stored");
    }
  }

  // --- Access keys -------------------------------------------------------

  // Alt and the underlined letter of a label moves to its control, of a
  // button presses it; the visible words stay as they were.
  void accessKeysReachEveryControl_data() {
    QTest::addColumn<QString>("dialogName");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QList<int>>("reached");
    // Letter i has to lead to control i, so both columns change together. The order counts too: L
    // chooses the logger and so enables the lists behind C and B, and P chooses the PC Card for
    // those behind D and S.
    QTest::newRow("General") << "General"
                             << "LCBPDSRV" << QList<int>({1007, 1009, 1000, 1008, 1010, 1011, 1012, 1013});
    QTest::newRow("Primer") << "Primer"
                            << "BDPSMRT" << QList<int>({1000, 1002, 1001, 1003, 1004, 1005, 1006});
    QTest::newRow("Harvest") << "Harvest"
                             << "DTFICP" << QList<int>({1010, 1017, 1013, 1014, 1018, 1020});
    QTest::newRow("comment") << "comment"
                             << "P" << QList<int>({1018});
  }
  void accessKeysReachEveryControl() {
    QFETCH(QString, dialogName);
    QFETCH(QString, keys);
    QFETCH(QList<int>, reached);
    QVERIFY2(drivers->install("pellix97", 2), drivers->error().c_str());
    writeSetting(Settings::UseLogger, 0);
    std::unique_ptr<QDialog> dialog = openDialog(dialogName);
    dialog->show();
    QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
    // Only General has a probe; for the other dialogs the cast gives null and nothing is waited
    // for.
    if (auto* general = qobject_cast<CDlgParamsGeneral*>(dialog.get())) QTRY_VERIFY(general->driversProbed());
    for (qsizetype i = 0; i < keys.size(); ++i) {
      // From a text field, where a stray Alt+letter would be typed.
      QWidget* from = dialog->focusWidget();
      // Qt's key codes for A to Z are the codes of the capital letters, so the column has to hold
      // capitals.
      QTest::keyClick(from, Qt::Key(keys[i].unicode()), Qt::AltModifier);
      QTest::qWait(150);  // a radio button or check box is clicked 100 ms later
      // The focus may be in a child without an id, such as the line edit inside a combo box. The
      // loop climbs to the nearest parent that has one, and ends at null when there is none.
      QWidget* focused = dialog->focusWidget();
      while (focused && nsKORRepository::ControlId(focused) == 0) focused = focused->parentWidget();
      QVERIFY2(focused, qPrintable(keys.mid(i, 1)));
      QCOMPARE(nsKORRepository::ControlId(focused), reached[i]);
    }
    for (QLabel* label : dialog->findChildren<QLabel*>()) {
      // A QLabel reads "&" as an access key only when it has a buddy. Without one the sign itself
      // is shown and the key does nothing.
      if (label->text().contains('&')) QVERIFY2(label->buddy(), qPrintable(label->text()));
    }
    // The buttons: Cancel, whose letter differs between the dialogs, then OK.
    const QString cancel = control<QPushButton>(dialog.get(), 2)->text();
    QCOMPARE(QString(cancel).remove('&'), "Cancel");
    QCOMPARE(control<QPushButton>(dialog.get(), 1)->text(), "&OK");
    QTest::keyClick(dialog->focusWidget(), Qt::Key_O, Qt::AltModifier);
    QTRY_COMPARE(dialog->result(), int(QDialog::Accepted));
  }

  // An Alt+letter that no control takes types nothing into a field.
  void aStrayAccessKeyTypesNothing() {
    CDlgParamsInit dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QLineEdit* field = control<QLineEdit>(&dialog, 1006);
    field->setFocus();
    // Puts the cursor at the end with nothing selected, so that the 5 typed below is added to 250
    // and does not replace it.
    field->end(false);
    QTest::keyClick(field, Qt::Key_X, Qt::AltModifier);
    QTest::keyClick(combo(&dialog, 1000)->lineEdit(), Qt::Key_Q, Qt::AltModifier);
    // A plain key still arrives, so the field was able to take input. "2505" therefore shows that
    // Alt+X was dropped and not merely sent elsewhere.
    QTest::keyClick(field, Qt::Key_5);
    QCOMPARE(field->text(), "2505");
    QCOMPARE(combo(&dialog, 1000)->currentText(), "9600");
  }

 private:
  // The dialogs are built without a parent, so the returned pointer is their only owner. A name
  // other than the three gives the comment dialog, including a misspelt one.
  static std::unique_ptr<QDialog> openDialog(const QString& name) {
    if (name == "General") return std::make_unique<CDlgParamsGeneral>();
    if (name == "Primer") return std::make_unique<CDlgParamsInit>();
    if (name == "Harvest") return std::make_unique<CDlgParamsRead>();
    return std::make_unique<CDlgInitComment>();
  }

  std::unique_ptr<KorDrivers> drivers;
  std::unique_ptr<QTemporaryDir> serialRoot;
};

QX_QT_TEST_MAIN(SettingsDialogsTest)
#include "settings_dialogs_test.moc"
