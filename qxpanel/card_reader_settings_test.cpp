// The card readers in the General dialog, as the UDisks2 stand-in
// (sim/udisks) on a system bus of the test's own shows them: the list
// follows readers and cards that come and go, and the choice is stored by
// the reader's stable name.
#include <QComboBox>
#include <QLabel>
#include <QObject>
#include <QRadioButton>
#include <QTest>
#include <optional>

#include "qxpanel/dialog_testing.h"
#include "qxpanel/dlgparamsgeneral.h"
#include "qxpanel/operation_options.h"
#include "qxpanel/settings.h"
#include "qxpanel/settings_testing.h"
#include "repository/qt_test_main.h"
#include "sim/udisks/udisks_stand_in_testing.h"
#include "tests/support/system_bus.h"
#include "tests/support/temp_dir.h"

namespace {

QStringList readerEntries(const QWidget* dialog) { return entries(control<QComboBox>(dialog, 1013)); }

QString statusText(const QWidget* dialog) { return dialog->findChild<QLabel*>("cardReaderStatusLabel")->text(); }

void click(const QWidget* dialog, int id) {
  QAbstractButton* button = control<QAbstractButton>(dialog, id);
  QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(8, button->height() / 2));
}

}  // namespace

class CardReaderSettingsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY2(bus.start(), bus.error().c_str());
    // Before the program's first use of the system bus, which QtDBus keeps.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", bus.address().c_str());
    QVERIFY2(udisks.start(bus), udisks.error().c_str());
    write_file(first, std::string(2 * 1024 * 1024, '\0'));
    write_file(second, std::string(512 * 1024, '\0'));
  }
  void init() { freshSettings(); }

  void listFollowsReadersAndCards() {
    CDlgParamsGeneral dialog;
    dialog.show();
    QTRY_COMPARE(statusText(&dialog), "no card reader found");
    QCOMPARE(readerEntries(&dialog), QStringList());
    QVERIFY(!control<QComboBox>(&dialog, 1013)->isEnabled());

    QVERIFY2(udisks.add_reader("r1", first, byId1), udisks.error().c_str());
    const QString reader1 = QStringLiteral("Generic SD/MMC Reader, 2.0 MiB, %1").arg(first.c_str());
    QTRY_COMPARE(readerEntries(&dialog), QStringList({reader1}));
    QVERIFY(statusText(&dialog).isEmpty());
    click(&dialog, 1012);
    QCOMPARE(storedCardWay(), CardWay::CardReader);
    QVERIFY(control<QComboBox>(&dialog, 1013)->isEnabled());
    QVERIFY(!control<QComboBox>(&dialog, 1009)->isEnabled());

    QVERIFY2(udisks.add_reader("r2", second, byId2, "Vendor=Kingston;Model=FCR-HS4"), udisks.error().c_str());
    const QString reader2 = QStringLiteral("Kingston FCR-HS4, 512.0 KiB, %1").arg(second.c_str());
    QTRY_COMPARE(readerEntries(&dialog).size(), 2);
    QVERIFY(readerEntries(&dialog).contains(reader2));
    QCOMPARE(control<QComboBox>(&dialog, 1013)->currentText(), reader1);  // the choice stays

    QVERIFY2(udisks.set_media("r1", false), udisks.error().c_str());
    const QString noCard = QStringLiteral("Generic SD/MMC Reader, no card, %1").arg(first.c_str());
    QTRY_VERIFY(readerEntries(&dialog).contains(noCard));

    // The chosen reader goes: it stays chosen, said to be gone by its name.
    QVERIFY2(udisks.remove_reader("r1"), udisks.error().c_str());
    const QString gone = QString::fromStdString(byId1 + ": not connected");
    QTRY_COMPARE(readerEntries(&dialog), QStringList({gone, reader2}));
    QCOMPARE(control<QComboBox>(&dialog, 1013)->currentText(), gone);
    click(&dialog, 1);
    QCOMPARE(readSetting(Settings::CardReader), QString::fromStdString(byId1));
    QVERIFY2(udisks.remove_reader("r2"), udisks.error().c_str());
  }

  // The reader is passed as driver= by its stable name; settings of an
  // older version, which knew only UseLogger, read as before.
  void storedChoiceReachesTheOperations() {
    struct Case {
      const char* name;
      std::optional<uint32_t> useCardReader;
      uint32_t useLogger;
      CardWay way;
      int checked;
      QString driver;
    };
    const QString byId = QString::fromStdString(byId1);
    const Case cases[] = {
        {"older logger", std::nullopt, 1, CardWay::Logger, 1007, "driver=****CARDHOST"},
        {"older PC Card", std::nullopt, 0, CardWay::PcCard, 1008, "driver=\\\\.\\pellix97"},
        {"card reader", 1, 1, CardWay::CardReader, 1012, "driver=" + byId},
        {"card reader left", 0, 0, CardWay::PcCard, 1008, "driver=\\\\.\\pellix97"},
    };
    for (const Case& c : cases) {
      freshSettings();
      writeSetting(Settings::UseLogger, c.useLogger);
      if (c.useCardReader) writeSetting(Settings::UseCardReader, *c.useCardReader);
      writeSetting(Settings::CardReader, byId);
      QCOMPARE(storedCardWay(), c.way);
      CDlgParamsGeneral dialog;
      QVERIFY2(control<QRadioButton>(&dialog, c.checked)->isChecked(), c.name);
      QTRY_COMPARE(control<QComboBox>(&dialog, 1013)->currentText(), byId + ": not connected");
      const std::vector<std::string> options = primerOptionList("log", "").entries();
      QCOMPARE(QString::fromStdString(options.at(1)), c.driver);
    }
  }

  void withoutTheServiceTheDialogSaysWhy() {
    udisks.stop();
    CDlgParamsGeneral dialog;
    QTRY_VERIFY(
        statusText(&dialog).startsWith("Card readers cannot be listed without UDisks2 (the package udisks2): "));
  }

 private:
  SystemBus bus;
  UDisksStandIn udisks;
  TempDir dir;
  std::string first = dir.file("first.img");
  std::string second = dir.file("second.img");
  // The stable names, in a folder of their own as in /dev/disk/by-id.
  std::string byId1 = dir.file("by-id/usb-Generic_SD_MMC_Reader_r1-0:0");
  std::string byId2 = dir.file("by-id/usb-Kingston_FCR-HS4_r2-0:0");
};

QX_QT_TEST_MAIN(CardReaderSettingsTest)
#include "card_reader_settings_test.moc"
