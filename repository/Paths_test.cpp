#include "repository/Paths.h"

#include <QObject>
#include <QTest>

#include "repository/qt_test_main.h"

using namespace nsKORRepository;

class PathsTest : public QObject {
  Q_OBJECT
 private slots:
  void splitPath_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("extension");
    QTest::newRow("plain") << "/var/log/run.txt"
                           << "/var/log/"
                           << "run"
                           << ".txt";
    QTest::newRow("no folder") << "run.txt"
                               << ""
                               << "run"
                               << ".txt";
    QTest::newRow("no extension") << "/var/log/run"
                                  << "/var/log/"
                                  << "run"
                                  << "";
    QTest::newRow("several dots") << "/data/archive.tar.gz"
                                  << "/data/"
                                  << "archive.tar"
                                  << ".gz";
    QTest::newRow("dot in a folder") << "/home/user.name/run"
                                     << "/home/user.name/"
                                     << "run"
                                     << "";
    QTest::newRow("hidden file") << "/home/user/.profile"
                                 << "/home/user/"
                                 << ".profile"
                                 << "";
    QTest::newRow("hidden file with extension") << "/home/user/.config.bak"
                                                << "/home/user/"
                                                << ".config"
                                                << ".bak";
    QTest::newRow("trailing dot") << "file."
                                  << ""
                                  << "file"
                                  << ".";
    QTest::newRow("dots only") << "/a/.."
                               << "/a/"
                               << ".."
                               << "";
    QTest::newRow("folder only") << "/tmp/"
                                 << "/tmp/"
                                 << ""
                                 << "";
    QTest::newRow("empty") << ""
                           << ""
                           << ""
                           << "";
  }
  void splitPath() {
    QFETCH(QString, path);
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(QString, extension);
    QString drive = QStringLiteral("x"), f, n, e;
    SplitPath(path, &drive, &f, &n, &e);
    QVERIFY(drive.isEmpty());
    QCOMPARE(f, folder);
    QCOMPARE(n, name);
    QCOMPARE(e, extension);
    // Only the outputs asked for are filled.
    QString only_name;
    SplitPath(path, nullptr, nullptr, &only_name, nullptr);
    QCOMPARE(only_name, name);
  }

  void replaceExtension_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("replaced") << "/logs/run.txt"
                              << "/logs/run.dat";
    QTest::newRow("appended") << "/logs/run"
                              << "/logs/run.dat";
    QTest::newRow("last of several") << "/logs/run.tar.gz"
                                     << "/logs/run.tar.dat";
    QTest::newRow("dot in a folder") << "/lo.gs/run"
                                     << "/lo.gs/run.dat";
    QTest::newRow("hidden file") << "/home/user/.profile"
                                 << "/home/user/.profile.dat";
  }
  void replaceExtension() {
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(ReplaceExtension(path, QStringLiteral(".dat")), expected);
  }
};

QX_QT_TEST_MAIN(PathsTest)
#include "Paths_test.moc"
