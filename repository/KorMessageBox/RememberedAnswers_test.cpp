#include "repository/KorMessageBox/RememberedAnswers.h"

#include <QDir>
#include <QFileInfo>
#include <QObject>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

#include "repository/qt_test_main.h"

using namespace nsKORRepository;

class RememberedAnswersTest : public QObject {
  Q_OBJECT
 private slots:
  void init() { QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)).removeRecursively(); }

  // The names are part of the stored format: "a" (97) -> entry 33, "b"
  // (98 + 5) -> entry 39; the front end's call site is pinned as well.
  void valueNamesAreFixed() {
    QCOMPARE(RememberedValueName(QStringLiteral("ab"), 7), QStringLiteral("3G7"));
    QCOMPARE(RememberedValueName(QStringLiteral(".\\KorMessageBox\\AppMessageBox"), 46),
             QStringLiteral("D3rQ8vXJbofHQ7QGwmLSeH31yuN5N46"));
    QCOMPARE(RememberedValueName(QString(), 0), QStringLiteral("0"));
    // Bytes above 127 index the table like any other byte.
    QCOMPARE(RememberedValueName(QStringLiteral("\u00e9"), 1).size(), 3);
  }

  void storesPerCallSiteAndCompany() {
    QCOMPARE(ReadRememberedAnswer(QString(), QStringLiteral("site"), 1), 0u);
    WriteRememberedAnswer(QString(), QStringLiteral("site"), 1, 0x81000006u);
    WriteRememberedAnswer(QStringLiteral("Kor"), QStringLiteral("site"), 1, 0x02000007u);
    QCOMPARE(ReadRememberedAnswer(QString(), QStringLiteral("site"), 1), 0x81000006u);
    QCOMPARE(ReadRememberedAnswer(QStringLiteral("Kor"), QStringLiteral("site"), 1), 0x02000007u);
    QCOMPARE(ReadRememberedAnswer(QString(), QStringLiteral("site"), 2), 0u);

    // Without a company key the program's file lies in the configuration
    // folder itself, with the group KorMessageBox.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    QSettings plain(QDir(folder).filePath(program + ".conf"), QSettings::IniFormat);
    QCOMPARE(plain.value("KorMessageBox/" + RememberedValueName("site", 1)).toUInt(), 0x81000006u);
    QVERIFY(QFileInfo::exists(QDir(folder).filePath("Kor/" + program + ".conf")));
  }

  // A value that is no number, and settings that cannot be written, are
  // no answer and no failure.
  void failuresAreSilent() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    {
      QSettings plain(QDir(folder).filePath(program + ".conf"), QSettings::IniFormat);
      plain.setValue("KorMessageBox/" + RememberedValueName("site", 3), "garbage");
    }
    QCOMPARE(ReadRememberedAnswer(QString(), QStringLiteral("site"), 3), 0u);

    // A file where the company's folder should be.
    QFile blocker(QDir(folder).filePath("Blocked"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    WriteRememberedAnswer(QStringLiteral("Blocked"), QStringLiteral("site"), 1, 0x01000001u);
    QCOMPARE(ReadRememberedAnswer(QStringLiteral("Blocked"), QStringLiteral("site"), 1), 0u);
  }
};

QX_QT_TEST_MAIN(RememberedAnswersTest)
#include "RememberedAnswers_test.moc"
