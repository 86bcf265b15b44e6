#include "qxpanel/operation_options.h"

#include <QObject>
#include <QTest>
#include <string>
#include <vector>

#include "qxpanel/settings.h"
#include "qxpanel/settings_testing.h"
#include "repository/qt_test_main.h"

using Entries = std::vector<std::string>;

class OperationOptionsTest : public QObject {
  Q_OBJECT
 private slots:
  // Runs before each test function and each data row, so settings written by one test do not reach
  // the next.
  void init() { freshSettings(); }

  void primerListHasTheDefaultsOfAFreshInstallation() {
    const Entries expected = {
        "QXPANEL=1",           "driver=****CARDHOST",    "cardsize=0",          "prompt=0",
        "logfile=/tmp/TmpLog", "baudrate=9600",          "parameter=8N1",       "protocol=0xbd4ba208",
        "timeout=250",         "memoryfull=stop_logger", "rtscontrol=recording"};
    // The empty comment path must leave no "comment" entry, and the default logger mode no "slot"
    // entry, which makes 11 entries in place of the 13 in the next test.
    QCOMPARE(primerOptionList("/tmp/TmpLog", QString()).entries(), expected);
  }

  void primerListCarriesTheStoredValuesAndTheCommentFile() {
    writeSetting(Settings::UseLogger, 0);
    writeSetting(Settings::PCMCIADriver, "pellix97");
    writeSetting(Settings::PCMCIASocket, 1);
    // The serial, time-out, memory and RTS values all differ from the defaults seen in the
    // previous test, so an option that ignored its setting would be noticed: "8N1" has to become
    // "7E2", and 250 has to become 300.
    writeSetting(Settings::SrcBaud, 19200);
    writeSetting(Settings::SrcDataBits, 7);
    writeSetting(Settings::SrcParity, "E");
    writeSetting(Settings::SrcStopBits, 2);
    writeSetting(Settings::TimeOut, 300);
    writeSetting(Settings::MemFull, "overwrite_old");
    writeSetting(Settings::RtsCtrl, "outofmemory");
    // The protocol code is the same as in the default list, as it comes from a constant and not
    // from a setting.
    const Entries expected = {"QXPANEL=1",
                              "driver=\\\\.\\pellix97",
                              "slot=1",
                              "cardsize=0",
                              "prompt=0",
                              "logfile=/tmp/TmpLog",
                              "comment=/tmp/TmpComment",
                              "baudrate=19200",
                              "parameter=7E2",
                              "protocol=0xbd4ba208",
                              "timeout=300",
                              "memoryfull=overwrite_old",
                              "rtscontrol=outofmemory"};
    OptionList list = primerOptionList("/tmp/TmpLog", "/tmp/TmpComment");
    QCOMPARE(list.entries(), expected);
    // The argument vector ends with a null entry after the 13 in use.
    char** argv = list.argv();
    // count() leaves out the terminating null entry, so the last option is at index 12 and the
    // null pointer at index 13.
    QCOMPARE(list.count(), 13);
    // QCOMPARE compares C strings by their text, not by their addresses.
    QCOMPARE(argv[12], "rtscontrol=outofmemory");
    QVERIFY(argv[13] == nullptr);
  }

  void harvestListNamesOnlyTheWantedOutputs_data() {
    QTest::addColumn<QString>("comment");
    QTest::addColumn<QString>("option");
    QTest::addColumn<Entries>("expected");
    // The part that every row shares. It holds no "slot" entry because the default settings use
    // the logger.
    const std::string head[] = {"QXPANEL=1", "driver=****CARDHOST", "recordoutput=/d/rec.dat", "prompt=0",
                                "logfile=/tmp/TmpLog"};
    // Puts a row's own entries between the shared head and the two closing ones. An empty `middle`
    // gives the shortest list, 5 + 2 = 7 entries.
    auto with = [&](Entries middle) {
      Entries all(std::begin(head), std::end(head));
      all.insert(all.end(), middle.begin(), middle.end());
      all.push_back("format=raw");
      all.push_back("filter=all");
      return all;
    };
    // The four rows are all combinations of the two optional names. The last one also fixes their
    // order, comment before option.
    QTest::newRow("record only") << QString() << QString() << with({});
    QTest::newRow("comment") << "/d/rec.txt" << QString() << with({"commentoutput=/d/rec.txt"});
    QTest::newRow("option") << QString() << "/d/rec.opt" << with({"optionoutput=/d/rec.opt"});
    QTest::newRow("both") << "/d/rec.txt"
                          << "/d/rec.opt" << with({"commentoutput=/d/rec.txt", "optionoutput=/d/rec.opt"});
  }
  void harvestListNamesOnlyTheWantedOutputs() {
    QFETCH(QString, comment);
    QFETCH(QString, option);
    QFETCH(Entries, expected);
    // The braces fill HarvestOutputs in declaration order: record, comment, option. Swapping the
    // last two would still compile, as both are QString.
    QCOMPARE(harvestOptionList({"/d/rec.dat", comment, option}, "/tmp/TmpLog").entries(), expected);
  }

  void harvestListCarriesFormatAndFilterAsStored() {
    // The capitals must survive: values are passed on as stored, with no change of case.
    writeSetting(Settings::Format, "ASCII");
    writeSetting(Settings::Filter, "init_only");
    const Entries entries = harvestOptionList({"rec.dat", {}, {}}, "log").entries();
    // Format and filter close the list, so they are found by counting from the end, whatever
    // optional entries come before them.
    QCOMPARE(entries[entries.size() - 2], "format=ASCII");
    QCOMPARE(entries.back(), "filter=init_only");
  }

  void aPcCardOperationFollowedByALoggerOnePassesNoSlot() {
    writeSetting(Settings::UseLogger, 0);
    writeSetting(Settings::PCMCIASocket, 1);
    const Entries pcCard = harvestOptionList({"a.dat", {}, {}}, "log").entries();
    QCOMPARE(pcCard[1], "driver=\\\\.\\pellix97");
    QCOMPARE(pcCard[2], "slot=1");
    writeSetting(Settings::UseLogger, 1);
    const Entries logger = harvestOptionList({"a.dat", {}, {}}, "log").entries();
    QCOMPARE(logger[1], "driver=****CARDHOST");
    for (const std::string& entry : logger) QVERIFY2(entry.rfind("slot=", 0) != 0, entry.c_str());
    // A port stored by its device goes to the logger back end as the driver.
    writeSetting(Settings::LgrPort, "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0");
    QCOMPARE(harvestOptionList({"a.dat", {}, {}}, "log").entries()[1],
             "driver=****/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0");
  }

  void loggerPortIsTheFourthCharacter_data() {
    QTest::addColumn<QString>("port");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<uint>("number");
    QTest::newRow("COM1") << "COM1" << true << 1u;
    QTest::newRow("COM9") << "COM9" << true << 9u;
    QTest::newRow("COM12") << "COM12" << true << 1u;
    QTest::newRow("three characters") << "COM" << true << uint(-'0');
    QTest::newRow("two characters") << "CO" << false << 0u;
    QTest::newRow("empty") << "" << false << 0u;
    QTest::newRow("device path") << "/dev/ttyUSB0" << true << 0u;
  }
  void loggerPortIsTheFourthCharacter() {
    QFETCH(QString, port);
    QFETCH(bool, valid);
    QFETCH(uint, number);
    const std::optional<uint32_t> result = loggerPortNumber(port);
    QCOMPARE(result.has_value(), valid);
    if (valid) QCOMPARE(*result, number);
  }
};

QX_QT_TEST_MAIN(OperationOptionsTest)
#include "operation_options_test.moc"
