/*
 * Checks the file names of a reading against a fixed local time, so the expected stamp is the same
 * on every run. Table-driven tests cover the splitting of names, and the others change one setting
 * at a time and watch the result follow. The paths are plain text; no file is created.
 */
#include "qxpanel/harvest_names.h"

#include <QObject>
#include <QTest>
#include <cstdlib>

#include "qxpanel/settings.h"
#include "qxpanel/settings_testing.h"
#include "repository/qt_test_main.h"

namespace {

// 15 March 2010, 14:27 local time.
std::time_t march15At1427() {
  std::tm local{};
  // tm_year counts from 1900 and tm_mon from 0, so 110 and 2 stand for March 2010.
  local.tm_year = 2010 - 1900;
  local.tm_mon = 2;
  local.tm_mday = 15;
  local.tm_hour = 14;
  local.tm_min = 27;
  // The stamp stops at the minutes, so these seconds must not show up in an expected name.
  local.tm_sec = 5;
  // A negative value lets mktime() work out whether daylight saving time applies, so the hour
  // stays 14 in any time zone.
  local.tm_isdst = -1;
  return std::mktime(&local);
}

}  // namespace

class HarvestNamesTest : public QObject {
  Q_OBJECT
 private slots:
  // QtTest calls init() before each test function and each data row. The tests rely on it for
  // default values, as they write settings and do not put them back.
  void init() { freshSettings(); }

  void timeStampGoesBetweenBaseNameAndExtension_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("stamped");
    QTest::newRow("full path") << "/data/rec.dat"
                               << "/data/rec_201003151427.dat";
    QTest::newRow("relative") << "Harvest.dat"
                              << "Harvest_201003151427.dat";
    QTest::newRow("no extension") << "/data/rec"
                                  << "/data/rec_201003151427";
    QTest::newRow("several dots") << "/data/a.b.dat"
                                  << "/data/a.b_201003151427.dat";
    // Only a dot in the last path component starts an extension; a search through the whole path
    // would put the stamp inside "/data.d".
    QTest::newRow("dot in the folder only") << "/data.d/rec"
                                            << "/data.d/rec_201003151427";
    // An empty name has no parts to keep, so the stamp is all that remains.
    QTest::newRow("empty") << ""
                           << "_201003151427";
  }
  void timeStampGoesBetweenBaseNameAndExtension() {
    QFETCH(QString, name);
    QFETCH(QString, stamped);
    QCOMPARE(timeStampedName(name, march15At1427()), stamped);
  }

  void proposedNameFollowsTheTimeStampSetting() {
    // Nothing has been written yet: this relies on the defaults, FileData "Harvest.dat" and
    // TimeStamp not 0.
    QCOMPARE(proposedRecordName(march15At1427()), "Harvest_201003151427.dat");
    writeSetting(Settings::FileData, "/data/rec.dat");
    QCOMPARE(proposedRecordName(march15At1427()), "/data/rec_201003151427.dat");
    // With the stamp off, the time argument has no effect and FileData comes back unchanged.
    writeSetting(Settings::TimeStamp, 0);
    QCOMPARE(proposedRecordName(march15At1427()), "/data/rec.dat");
  }

  void outputsReplaceTheRecordFilesExtension_data() {
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("comment");
    QTest::addColumn<QString>("option");
    QTest::newRow("time-stamped") << "/data/rec_201003151427.dat"
                                  << "/data/rec_201003151427.txt"
                                  << "/data/rec_201003151427.opt";
    QTest::newRow("no extension") << "/data/rec"
                                  << "/data/rec.txt"
                                  << "/data/rec.opt";
    // Only the last extension is replaced: "a.b.dat" becomes "a.b.txt", not "a.txt".
    QTest::newRow("several dots") << "/data/a.b.dat"
                                  << "/data/a.b.txt"
                                  << "/data/a.b.opt";
    // The comment file may be the record file itself; nothing checks that.
    QTest::newRow("record ends in .txt") << "/data/rec.txt"
                                         << "/data/rec.txt"
                                         << "/data/rec.opt";
  }
  void outputsReplaceTheRecordFilesExtension() {
    QFETCH(QString, record);
    QFETCH(QString, comment);
    QFETCH(QString, option);
    // Both outputs are off by default, so without these two writes the comment and option names
    // would be empty in every row.
    writeSetting(Settings::CreateComment, 1);
    writeSetting(Settings::CreateOpts, 1);
    const HarvestOutputs outputs = harvestOutputs(record);
    QCOMPARE(outputs.record, record);
    QCOMPARE(outputs.comment, comment);
    QCOMPARE(outputs.option, option);
  }

  // Starts from the defaults, where neither extra file is wanted, then turns on the option file
  // alone to show that the two settings work independently.
  void outputsAreOnlyThoseAskedFor() {
    HarvestOutputs outputs = harvestOutputs("/data/rec.dat");
    QVERIFY(outputs.comment.isEmpty());
    QVERIFY(outputs.option.isEmpty());
    writeSetting(Settings::CreateOpts, 1);
    outputs = harvestOutputs("/data/rec.dat");
    QVERIFY(outputs.comment.isEmpty());
    QCOMPARE(outputs.option, "/data/rec.opt");
  }
};

QX_QT_TEST_MAIN(HarvestNamesTest)
#include "harvest_names_test.moc"
