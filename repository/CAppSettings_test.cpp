#include "repository/CAppSettings.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QTest>

#include "repository/qt_test_main.h"

using namespace nsKORRepository;

namespace {

QString ConfigFolder() { return qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/KOR Labs"); }
// The base name is this test program's file name in upper case, so renaming the program means
// changing this text too.
QString ConfigFile() { return ConfigFolder() + QStringLiteral("/REPOSITORY_CAPPSETTINGS_TEST.conf"); }

// The file as a user edits it between two runs. QSettings keeps what it
// read in memory for as long as the file keeps its size and time, so each
// new file gets a time of its own.
void WriteConfigFile(const QByteArray& text) {
  static int edits = 0;
  QVERIFY(QDir().mkpath(ConfigFolder()));
  QFile file(ConfigFile());
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(text);
  QVERIFY(file.flush());
  QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(++edits), QFileDevice::FileModificationTime));
}

}  // namespace

class CAppSettingsTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { CAppSettings::SetFailureHandler(Report); }
  void init() {
    reports.clear();
    CAppSettings::ResetFailureReport();
    QFile::remove(ConfigFolder());
    QDir(ConfigFolder()).removeRecursively();
  }

  void theApplicationIsNamedAfterTheProgramFile() {
    QCOMPARE(CAppSettings::ApplicationName(), QStringLiteral("REPOSITORY_CAPPSETTINGS_TEST"));
    // The temporary is destroyed at the end of this statement, so the file exists when the next
    // line looks for it.
    CAppSettings().WriteNumber(QStringLiteral("General"), QStringLiteral("LgrBaud"), 115200);
    QVERIFY(QFile::exists(ConfigFile()));
    const QSettings file(ConfigFile(), QSettings::IniFormat);
    QCOMPARE(file.value(QStringLiteral("General/LgrBaud")).toString(), QStringLiteral("115200"));
  }

  void valuesComeBackAsWritten() {
    {
      // The block ends the writer's life before the reader below is created.
      CAppSettings settings;
      settings.WriteNumber(QStringLiteral("Primer"), QStringLiteral("Zero"), 0);
      // The two ends of the unsigned 32-bit range: a signed conversion on the way would spoil the
      // upper one.
      settings.WriteNumber(QStringLiteral("Primer"), QStringLiteral("Max"), 0xFFFFFFFFu);
      settings.WriteText(QStringLiteral("General"), QStringLiteral("LgrPort"), QStringLiteral("COM3"));
      // Quotes, a comma and a semicolon are special in an INI file; an unescaped comma would turn
      // the text into a list.
      settings.WriteText(QStringLiteral("Harvest"), QStringLiteral("FileData"),
                         QStringLiteral("/home/u/my \"run\", one;two.dat"));
      settings.WriteText(QStringLiteral("Harvest"), QStringLiteral("Empty"), QString());
    }
    const CAppSettings settings;
    QCOMPARE(settings.ReadNumber(QStringLiteral("Primer"), QStringLiteral("Zero"), 7), 0u);
    QCOMPARE(settings.ReadNumber(QStringLiteral("Primer"), QStringLiteral("Max"), 7), 0xFFFFFFFFu);
    QCOMPARE(settings.ReadText(QStringLiteral("General"), QStringLiteral("LgrPort"), QStringLiteral("COM1")),
             QStringLiteral("COM3"));
    QCOMPARE(settings.ReadText(QStringLiteral("Harvest"), QStringLiteral("FileData"), QString()),
             QStringLiteral("/home/u/my \"run\", one;two.dat"));
    // The default "x" shows that a stored empty text counts as present and is not replaced.
    QCOMPARE(settings.ReadText(QStringLiteral("Harvest"), QStringLiteral("Empty"), QStringLiteral("x")), QString());
  }

  void absentValuesGiveTheirDefaultsAndReadingCreatesNothing() {
    const CAppSettings settings;
    QCOMPARE(settings.ReadNumber(QStringLiteral("General"), QStringLiteral("UseLogger"), 1), 1u);
    QCOMPARE(settings.ReadText(QStringLiteral("General"), QStringLiteral("PCMCIADriver"), QStringLiteral("pellix97")),
             QStringLiteral("pellix97"));
    // Even the folder must be absent: constructing the store and reading from it may not create
    // it.
    QVERIFY(!QFile::exists(ConfigFolder()));
  }

  // A stored value that is no unsigned 32-bit number gives the default, and
  // the largest one is still read. Written by hand into a section that the
  // file keeps under its own name.
  void unreadableValuesGiveTheirDefaults_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<quint32>("read");
    QTest::newRow("word") << QByteArray("Value=abc") << 9600u;
    QTest::newRow("negative") << QByteArray("Value=-5") << 9600u;
    QTest::newRow("beyond 32 bits") << QByteArray("Value=4294967296") << 9600u;
    QTest::newRow("far beyond 32 bits") << QByteArray("Value=99999999999") << 9600u;
    QTest::newRow("beyond 64 bits") << QByteArray("Value=99999999999999999999999") << 9600u;
    QTest::newRow("digits then more") << QByteArray("Value=12ab") << 9600u;
    QTest::newRow("list") << QByteArray("Value=1, 2") << 9600u;
    QTest::newRow("largest") << QByteArray("Value=4294967295") << 4294967295u;
    QTest::newRow("zero") << QByteArray("Value=0") << 0u;
  }
  void unreadableValuesGiveTheirDefaults() {
    QFETCH(QByteArray, line);
    QFETCH(quint32, read);
    WriteConfigFile("[Primer]\n" + line + "\n");
    const CAppSettings settings;
    QCOMPARE(settings.ReadNumber(QStringLiteral("Primer"), QStringLiteral("Value"), 9600), read);
    if (line.contains(',')) {
      QCOMPARE(settings.ReadText(QStringLiteral("Primer"), QStringLiteral("Value"), QStringLiteral("d")),
               QStringLiteral("d"));
    }
  }

  // QSettings writes the section General as [%General]; a [General] that
  // a user writes by hand is read as well, and wins until the program
  // writes the value again.
  void aHandWrittenGeneralSectionIsRead() {
    WriteConfigFile("[%General]\nLgrPort=COM2\nLgrBaud=9600\n\n[General]\nUseLogger=0\nLgrPort=COM4\n");
    {
      CAppSettings settings;
      QCOMPARE(settings.ReadNumber(QStringLiteral("General"), QStringLiteral("UseLogger"), 1), 0u);
      QCOMPARE(settings.ReadText(QStringLiteral("General"), QStringLiteral("LgrPort"), QString()),
               QStringLiteral("COM4"));
      QCOMPARE(settings.ReadNumber(QStringLiteral("General"), QStringLiteral("LgrBaud"), 1), 9600u);
      settings.WriteText(QStringLiteral("General"), QStringLiteral("LgrPort"), QStringLiteral("COM5"));
      QCOMPARE(settings.ReadText(QStringLiteral("General"), QStringLiteral("LgrPort"), QString()),
               QStringLiteral("COM5"));
    }
    QFile file(ConfigFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QVERIFY2(text.contains("[%General]") && text.contains("LgrPort=COM5") && !text.contains("COM4"), text.constData());
    QVERIFY2(text.contains("UseLogger=0"), text.constData());
  }

  // A write that cannot be stored is dropped and reported once, with the
  // path and the system's reason; the folder in place of the file, or a
  // file in place of the folder, stays as it was.
  void aFailedWriteIsReportedOnce_data() {
    QTest::addColumn<bool>("fileInPlaceOfFolder");
    QTest::addColumn<QString>("reason");
    QTest::newRow("settings file is a folder") << false << QStringLiteral("Is a directory");
    QTest::newRow("settings folder is a file") << true << QStringLiteral("Not a directory");
  }
  void aFailedWriteIsReportedOnce() {
    QFETCH(bool, fileInPlaceOfFolder);
    QFETCH(QString, reason);
    if (fileInPlaceOfFolder) {
      QFile blocker(ConfigFolder());
      QVERIFY(blocker.open(QIODevice::WriteOnly));
      blocker.write("not a folder");
    } else {
      QVERIFY(QDir().mkpath(ConfigFile()));
    }
    {
      CAppSettings settings;
      QVERIFY(!settings.WriteNumber(QStringLiteral("General"), QStringLiteral("Review"), 0));
      QVERIFY(!settings.WriteText(QStringLiteral("Primer"), QStringLiteral("SrcParity"), QStringLiteral("E")));
    }
    QVERIFY(!CAppSettings().WriteNumber(QStringLiteral("Harvest"), QStringLiteral("CreateOpts"), 1));
    QCOMPARE(reports, QStringList({QStringLiteral("settings cannot be stored: %1: %2").arg(ConfigFile(), reason)}));
    if (fileInPlaceOfFolder) {
      QVERIFY(QFileInfo(ConfigFolder()).isFile());
      QCOMPARE(QFileInfo(ConfigFolder()).size(), 12);
    } else {
      QVERIFY(QFileInfo(ConfigFile()).isDir());
    }
  }

  // QSettings waits for its lock without end. A lock that nobody releases
  // makes the first write give up after a bounded wait, and the later ones
  // at once, until it has gone.
  void aLockLeftOverDoesNotStopTheProgram_data() {
    QTest::addColumn<bool>("folder");
    QTest::newRow("link to nothing") << false;
    QTest::newRow("folder") << true;
  }
  void aLockLeftOverDoesNotStopTheProgram() {
    QFETCH(bool, folder);
    const QString lock = ConfigFile() + QStringLiteral(".lock");
    QVERIFY(QDir().mkpath(ConfigFolder()));
    if (folder)
      QVERIFY(QDir().mkpath(lock));
    else
      QVERIFY(QFile::link(ConfigFolder() + QStringLiteral("/gone"), lock));
    QElapsedTimer waited;
    waited.start();
    QVERIFY(!CAppSettings().WriteNumber(QStringLiteral("General"), QStringLiteral("Review"), 0));
    QVERIFY2(waited.elapsed() < 2 * CAppSettings::kLockWaitMs, qPrintable(QString::number(waited.elapsed())));
    waited.restart();
    QVERIFY(!CAppSettings().WriteNumber(QStringLiteral("General"), QStringLiteral("Review"), 0));
    QVERIFY2(waited.elapsed() < 1000, qPrintable(QString::number(waited.elapsed())));
    QCOMPARE(reports.size(), 1);
    QVERIFY2(reports[0].startsWith(QStringLiteral("settings cannot be stored: %1: ").arg(lock)),
             qPrintable(reports[0]));
    QCOMPARE(CAppSettings().ReadNumber(QStringLiteral("General"), QStringLiteral("Review"), 1), 1u);

    QVERIFY(folder ? QDir(lock).removeRecursively() : QFile::remove(lock));
    QVERIFY(CAppSettings().WriteNumber(QStringLiteral("General"), QStringLiteral("Review"), 0));
    QCOMPARE(CAppSettings().ReadNumber(QStringLiteral("General"), QStringLiteral("Review"), 1), 0u);
  }

 private:
  static void Report(const QString& message) { reports << message; }
  static inline QStringList reports;
};

QX_QT_TEST_MAIN(CAppSettingsTest)
#include "CAppSettings_test.moc"
