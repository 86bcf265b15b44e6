/*
 * Checks temporary file creation against a private folder that TMPDIR points to during each test.
 * Qt Test calls init() before and cleanup() after every test function, so a test may change TMPDIR
 * itself.
 */
#include "repository/TempFileName.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include "repository/qt_test_main.h"

using namespace nsKORRepository;

class TempFileNameTest : public QObject {
  Q_OBJECT
 private slots:
  void init() {
    QVERIFY(m_dir.isValid());
    m_saved_tmpdir = qgetenv("TMPDIR");
    qputenv("TMPDIR", m_dir.path().toLocal8Bit());
  }
  void cleanup() { qputenv("TMPDIR", m_saved_tmpdir); }

  void makesAnEmptyPrivateFileWithAUniqueName() {
    QSet<QString> names;
    // The files stay in place between rounds, so each new name has to differ from those already
    // there.
    for (int i = 0; i < 3; ++i) {
      const QString name = MakeTempFileName();
      const QFileInfo info(name);
      QCOMPARE(info.absolutePath(), QDir(m_dir.path()).absolutePath());
      QVERIFY(info.fileName().startsWith(QStringLiteral("Tmp")));
      QVERIFY(info.isFile());
      QCOMPARE(info.size(), 0);
      struct stat st {};
      QCOMPARE(stat(QFile::encodeName(name).constData(), &st), 0);
      // The mask drops the file type bits and keeps the permission, set-id and sticky bits.
      QCOMPARE(st.st_mode & 07777, 0600u);
      names.insert(name);
    }
    QCOMPARE(names.size(), 3);
  }

  void givesAnEmptyTextWhenTheFolderIsMissing() {
    // This subfolder is never created, which makes the temporary path unusable.
    qputenv("TMPDIR", (m_dir.path() + QStringLiteral("/missing")).toLocal8Bit());
    QCOMPARE(MakeTempFileName(), QString());
  }

 private:
  QTemporaryDir m_dir;
  QByteArray m_saved_tmpdir;
};

QX_QT_TEST_MAIN(TempFileNameTest)
#include "TempFileName_test.moc"
