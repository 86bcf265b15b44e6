// What the file manager needs: the desktop entry passes
// desktop-file-validate, and the MIME type, installed the way
// shared-mime-info installs it, names a record file written by harvest by
// its first ten bytes, whatever the file is called, and nothing else.
#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "qxview/record_fixture_testing.h"
#include "repository/qt_test_main.h"
#include "tests/support/temp_dir.h"

namespace {

// A tool the test needs; fails (names it) when it is missing.
QString tool(const QString& name) {
  const QString path = QStandardPaths::findExecutable(name);
  if (path.isEmpty()) qFatal("%s is not installed (scripts/setup.sh test)", qPrintable(name));
  return path;
}

}  // namespace

class DesktopFilesTest : public QObject {
  Q_OBJECT
 private slots:
  void desktopEntryIsValid() {
    QProcess validate;
    validate.start(tool(QStringLiteral("desktop-file-validate")),
                   {QStringLiteral(QX_SOURCE_DIR "/qxview/qxview.desktop")});
    QVERIFY(validate.waitForFinished(30000));
    const QByteArray output = validate.readAllStandardOutput() + validate.readAllStandardError();
    QVERIFY2(validate.exitCode() == 0 && output.isEmpty(), output.constData());
  }

  void mimeTypeKnowsARecordFileByItsStart() {
    // The type installed into a data folder of our own, which is all that
    // QMimeDatabase (and the file manager) looks at here.
    QTemporaryDir data;
    QVERIFY(QDir().mkpath(data.filePath(QStringLiteral("mime/packages"))));
    QVERIFY(QFile::copy(QStringLiteral(QX_SOURCE_DIR "/qxview/qxview-mime.xml"),
                        data.filePath(QStringLiteral("mime/packages/qxview.xml"))));
    QProcess update;
    update.start(tool(QStringLiteral("update-mime-database")), {data.filePath(QStringLiteral("mime"))});
    QVERIFY(update.waitForFinished(30000));
    QCOMPARE(update.exitCode(), 0);
    qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
    qputenv("XDG_DATA_DIRS", data.path().toLocal8Bit());

    TempDir dir;
    const RecordFixture fixture = make_record_fixture(dir.path(), "reading.bin", 20);
    QVERIFY2(!fixture.path.empty(), fixture.error.c_str());
    write_file(dir.file("other.bin"), std::string("\0\0\0\0\x66\xC3\0\0\0\0 almost", 17));
    const QMimeDatabase mime;
    QCOMPARE(mime.mimeTypeForFile(QString::fromStdString(fixture.path)).name(),
             QStringLiteral("application/x-quorvex-records"));
    QVERIFY(mime.mimeTypeForFile(QString::fromStdString(dir.file("other.bin"))).name() !=
            QStringLiteral("application/x-quorvex-records"));
  }
};

QX_QT_TEST_MAIN(DesktopFilesTest)
#include "desktop_files_test.moc"
