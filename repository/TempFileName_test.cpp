#include "repository/TempFileName.h"

#include <sys/stat.h>
#include <unistd.h>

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

  // The file comes back open: the descriptor is the file under the name.
  void handsBackTheFileOpen() {
    const TempFile file = MakeTempFile();
    QVERIFY(file.fd >= 0);
    QVERIFY(file.error.isEmpty());
    struct stat byName {
    }, byDescriptor{};
    QCOMPARE(stat(QFile::encodeName(file.path).constData(), &byName), 0);
    QCOMPARE(fstat(file.fd, &byDescriptor), 0);
    QCOMPARE(byName.st_ino, byDescriptor.st_ino);
    QCOMPARE(write(file.fd, "x", 1), ssize_t(1));
    close(file.fd);
    QCOMPARE(QFileInfo(file.path).size(), 1);
  }

  // Folders where the file would not stay the user's, or cannot be made,
  // are refused with their reason; a shared folder with the sticky bit is
  // fine.
  void refusesFoldersThatOthersCanChange_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<uint>("mode");  // 0: a plain file instead of a folder
    QTest::addColumn<QString>("reason");
    QTest::newRow("others write, no sticky bit")
        << "shared" << 0777u << "others can write to the temporary folder and it has no sticky bit";
    QTest::newRow("the group writes, no sticky bit")
        << "group" << 0770u << "others can write to the temporary folder and it has no sticky bit";
    QTest::newRow("others write, sticky bit") << "sticky" << 01777u << "";
    QTest::newRow("a file") << "file" << 0u << "the temporary folder is no folder";
  }
  void refusesFoldersThatOthersCanChange() {
    QFETCH(QString, name);
    QFETCH(uint, mode);
    QFETCH(QString, reason);
    const QString folder = m_dir.path() + QLatin1Char('/') + name;
    if (mode == 0) {
      QFile plain(folder);
      QVERIFY(plain.open(QIODevice::WriteOnly));
    } else {
      QVERIFY(QDir().mkdir(folder));
      QCOMPARE(chmod(QFile::encodeName(folder).constData(), mode), 0);
    }
    qputenv("TMPDIR", QFile::encodeName(folder));
    const TempFile file = MakeTempFile();
    if (reason.isEmpty()) {
      QVERIFY(file.fd >= 0);
      close(file.fd);
      QVERIFY(file.error.isEmpty());
    } else {
      QCOMPARE(file.fd, -1);
      QVERIFY(file.path.isEmpty());
      QCOMPARE(file.error, QDir(folder).canonicalPath() + QStringLiteral(": ") + reason);
      QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 0);
    }
  }

  // Its owner can rename anything in it, sticky bit or not.
  void refusesAnotherUsersFolder() {
    if (geteuid() != 0) QSKIP("giving a folder to another user needs root");
    const QString folder = m_dir.path() + QStringLiteral("/theirs");
    QVERIFY(QDir().mkdir(folder));
    QCOMPARE(chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
    qputenv("TMPDIR", QFile::encodeName(folder));
    const TempFile file = MakeTempFile();
    QCOMPARE(file.fd, -1);
    QCOMPARE(file.error,
             QDir(folder).canonicalPath() + QStringLiteral(": the temporary folder belongs to another user"));
  }

  void namesAMissingFolder() {
    const QString missing = m_dir.path() + QStringLiteral("/missing");
    qputenv("TMPDIR", QFile::encodeName(missing));
    QCOMPARE(MakeTempFile().error, missing + QStringLiteral(": the temporary folder does not exist"));
  }

 private:
  QTemporaryDir m_dir;
  QByteArray m_saved_tmpdir;
};

QX_QT_TEST_MAIN(TempFileNameTest)
#include "TempFileName_test.moc"
