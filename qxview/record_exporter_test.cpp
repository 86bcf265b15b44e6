// An export is all or nothing: the file at the path changes only when the
// export is done; a cancelled or failed one leaves what was there.
#include <QDir>
#include <QFile>
#include <QObject>
#include <QTemporaryDir>
#include <QTest>

#include "qxview/record_exporter.h"
#include "repository/qt_test_main.h"

using recordfile::ExportStatus;

namespace {

// A file that cannot be opened gives "(none)", so that a missing file and an empty one compare as
// different.
QByteArray contents(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
}

// Writes two pieces, asking the progress in between, and ends with `end`.
ExportWrite twoPieces(ExportStatus end) {
  return [end](const recordfile::WriteSink& sink, const recordfile::ExportProgress& progress) {
    // The progress is asked after the first piece, so a cancelled export has already written
    // something that must not show at the path.
    if (!sink("new,") || !progress(1, 2)) return ExportStatus::cancelled;
    if (!sink("data\r\n")) return ExportStatus::write_failed;
    return end;
  };
}

}  // namespace

// Calls saveExport() directly in a temporary folder, with no job, dialog or record file: the ways
// an export can end are played by twoPieces().
class RecordExporterTest : public QObject {
  Q_OBJECT

 private slots:
  void theFileChangesOnlyWhenTheExportIsDone_data() {
    QTest::addColumn<int>("end");
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("error");
    QTest::newRow("done") << int(ExportStatus::done) << false << true << QString();
    // The end given here is done, but it is not reached: the progress answers false first.
    QTest::newRow("cancelled") << int(ExportStatus::done) << true << false << QString();
    QTest::newRow("cut") << int(ExportStatus::cut) << false << false << QStringLiteral("cut while it was read");
    QTest::newRow("write failed") << int(ExportStatus::write_failed) << false << false
                                  << QStringLiteral("Cannot write");
  }
  void theFileChangesOnlyWhenTheExportIsDone() {
    QFETCH(int, end);
    QFETCH(bool, cancel);
    QFETCH(bool, ok);
    QFETCH(QString, error);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.csv"));
    QFile old(path);
    // An earlier file stands at the path, so that a failed export can be seen to leave it alone.
    QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old\r\n") == 5);
    old.close();
    // Preset, so that the cancelled row proves that the error is emptied. A done export does not
    // touch it, hence the `|| ok` in the check below.
    QString why = QStringLiteral("unset");
    const bool done = saveExport(
        path, twoPieces(ExportStatus(end)), [cancel](uint64_t, uint64_t) { return !cancel; }, &why);
    QCOMPARE(done, ok);
    QCOMPARE(contents(path), ok ? QByteArray("new,data\r\n") : QByteArray("old\r\n"));
    if (error.isEmpty()) {
      QVERIFY2(why.isEmpty() || ok, qPrintable(why));
    } else {
      // Only a part is compared, as the message for a failed write also holds the path and the
      // system's words.
      QVERIFY2(why.contains(error), qPrintable(why));
    }
    // No temporary file is left beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("out.csv")});
  }

  void aFolderThatIsNotThereIsNamed() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("missing/out.csv"));
    QString why;
    // The progress is an empty function, which would throw if called; opening fails before the
    // writer runs.
    QVERIFY(!saveExport(path, twoPieces(ExportStatus::done), {}, &why));
    QVERIFY2(why.contains(path), qPrintable(why));
  }
};

QX_QT_TEST_MAIN(RecordExporterTest)
#include "record_exporter_test.moc"
