#include "repository/CVersionInfo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QObject>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <future>
#include <thread>

#include "repository/qt_test_main.h"

using namespace nsKORRepository;

namespace {

const QString kVersionProgram = QStringLiteral(QX_VERSION_PROGRAM);

// A file that cannot be opened gives the same empty array as an empty one.
QByteArray Contents(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class CVersionInfoTest : public QObject {
  Q_OBJECT
 private slots:
  // This test program carries the record 2.1.0.7.
  void readsTheRunningProgram() {
    const CVersionInfo info;
    QCOMPARE(info.FileVersion(), (std::array<quint16, 4>{2, 1, 0, 7}));
    QCOMPARE(info.VersionText(), QStringLiteral("2.1.0.7"));
    QCOMPARE(info.VersionText(3), QStringLiteral("2.1.0"));
    QCOMPARE(info.VersionText(2), QStringLiteral("2.1"));
    QCOMPARE(info.Text(QX_FILE_DESCRIPTION), QStringLiteral("CVersionInfo test"));
    QCOMPARE(info.Text(QX_INTERNAL_NAME), QStringLiteral("REPOSITORY_CVERSIONINFO_TEST"));
  }

  // A program built with the front end's record.
  void readsAProgramFile() {
    CVersionInfo info;
    QVERIFY(info.ReadVersion(kVersionProgram));
    QCOMPARE(info.FileVersion(), (std::array<quint16, 4>{2, 2, 0, 0}));
    QCOMPARE(info.VersionText(4), QStringLiteral("2.2.0.0"));
    QCOMPARE(info.VersionText(3), QStringLiteral("2.2.0"));
    QCOMPARE(info.VersionText(2), QStringLiteral("2.2"));
    // Kept as plain text; unlike the file version it is not parsed into numbers.
    QCOMPARE(info.Text(QX_PRODUCT_VERSION), QStringLiteral("2.2.0.0"));
    QCOMPARE(info.Text(QX_COMPANY_NAME), QStringLiteral("KOR Labs"));
    QCOMPARE(info.Text(QX_FILE_DESCRIPTION), QStringLiteral("Quorvex GUI"));
    QCOMPARE(info.Text(QX_INTERNAL_NAME), QStringLiteral("QXPANEL"));
    QCOMPARE(info.Text(QX_ORIGINAL_FILENAME), QStringLiteral("qxpanel"));
    QCOMPARE(info.Text(QX_PRODUCT_NAME), QStringLiteral("Quorvex"));
    QCOMPARE(info.Text(QX_COMMENTS), QStringLiteral("This is a minimal Windows program for all users which don't "
                                                    "like the harvest/primer command line tools"));
    // Quotes, backslashes and CMake's own markers arrive as written.
    QCOMPARE(info.Text(QX_LEGAL_COPYRIGHT), QStringLiteral("Copyright (C) KOR Labs. \"Quorvex\" is a name of KOR "
                                                           "Labs; C:\\ and 100% ?? @ONLY@ $<0:x>"));
  }

  // Every failure leaves what an earlier read found.
  void failuresLeaveTheFieldsAsTheyWere_data() {
    QTest::addColumn<QByteArray>("contents");  // of the file read; empty: no file
    const QByteArray program = Contents(kVersionProgram);
    const qsizetype record = program.indexOf(QX_VERSION_MAGIC);
    QByteArray wrong_magic = program;
    // Bytes are overwritten in place, so the length and the ELF offsets stay valid and the section
    // is still found; the magic comparison is what fails.
    wrong_magic[record] = 'X';
    QByteArray bad_version = program;
    bad_version[record + qsizetype(sizeof(QX_VERSION_MAGIC)) + 6] = 'x';  // "2.2.0.x"
    QTest::newRow("missing file") << QByteArray();
    QTest::newRow("not ELF") << QByteArray("#!/bin/sh\necho 2.2.0.0\n");
    // A real ELF program, so the search passes over its sections without a match.
    QTest::newRow("without a record") << Contents(QStringLiteral(QX_PROGRAM_WITHOUT_RECORD));
    // Still begins like an ELF file, but the rest, its sections included, is gone.
    QTest::newRow("cut short") << program.left(200);
    QTest::newRow("wrong magic") << wrong_magic;
    QTest::newRow("damaged version") << bad_version;
  }
  void failuresLeaveTheFieldsAsTheyWere() {
    QFETCH(QByteArray, contents);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("program"));
    // The row without contents writes nothing, so the path names no file.
    if (!contents.isEmpty()) {
      QFile file(path);
      QVERIFY(file.open(QIODevice::WriteOnly));
      QCOMPARE(file.write(contents), contents.size());
    }
    CVersionInfo fresh;
    QVERIFY(fresh.ReadVersion(kVersionProgram));
    QVERIFY(!fresh.ReadVersion(path));
    QCOMPARE(fresh.VersionText(), QStringLiteral("2.2.0.0"));
    QCOMPARE(fresh.Text(QX_FILE_DESCRIPTION), QStringLiteral("Quorvex GUI"));
  }

  // Only a regular file is read. A FIFO without a writer is refused at
  // once; should the read wait for a writer, the test opens one so that
  // it ends, and fails.
  void onlyARegularFileIsAProgram_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("folder") << "folder";
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("device") << "device";
  }
  void onlyARegularFileIsAProgram() {
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QString path = dir.path();
    if (kind == "fifo") {
      path = dir.filePath(QStringLiteral("fifo"));
      QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == "device") {
      path = QStringLiteral("/dev/zero");
    }
    CVersionInfo info;
    std::promise<bool> read;
    std::future<bool> result = read.get_future();
    std::thread reader([&] { read.set_value(info.ReadVersion(path)); });
    const bool waited = result.wait_for(std::chrono::seconds(5)) != std::future_status::ready;
    if (waited) {
      const int writer = open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
      if (writer >= 0) close(writer);
    }
    reader.join();
    QVERIFY2(!waited, "the read waited for a writer");
    QVERIFY(!result.get());
    QCOMPARE(info.VersionText(), QStringLiteral("2.1.0.7"));
  }

  void theConsoleProgramsCarryTheirRecords_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("version");
    QTest::newRow("primer") << "primer"
                            << "2.20.0.0";
    QTest::newRow("harvest") << "harvest"
                             << "2.30.0.0";
    QTest::newRow("linecast") << "linecast"
                              << "1.10.0.0";
    QTest::newRow("flasher") << "flasher"
                             << "1.0.0.0";
  }
  void theConsoleProgramsCarryTheirRecords() {
    QFETCH(QString, program);
    QFETCH(QString, version);
    CVersionInfo info;
    QVERIFY(info.ReadVersion(QStringLiteral(QX_PROGRAM_FOLDER "/") + program));
    QCOMPARE(info.VersionText(), version);
    QCOMPARE(info.Text(QX_COMPANY_NAME), QStringLiteral("KOR Labs"));
    QCOMPARE(info.Text(QX_PRODUCT_NAME), QStringLiteral("Quorvex"));
    QCOMPARE(info.Text(QX_ORIGINAL_FILENAME), program);
    QCOMPARE(info.Text(QX_INTERNAL_NAME), program.toUpper());
  }
};

// The test class is declared in a .cpp file, so its moc output has to be included here for the
// slots to be known.
QX_QT_TEST_MAIN(CVersionInfoTest)
#include "CVersionInfo_test.moc"
