#include "repository/CProcess.h"

#include <sys/wait.h>

#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>

#include "repository/qt_test_main.h"

using namespace nsKORRepository;

namespace {

const QString kProgram = QStringLiteral(QX_ARGUMENTS_PROGRAM);

// The calling process has no child at all, neither running nor a zombie.
bool HasNoChild() {
  int status = 0;
  // With WNOHANG, waitpid gives 0 for a running child and its process id for a zombie; only a
  // process without children gets ECHILD.
  return waitpid(-1, &status, WNOHANG) == -1 && errno == ECHILD;
}

}  // namespace

class CProcessTest : public QObject {
  Q_OBJECT
 private slots:
  void init() {
    QVERIFY(m_dir.isValid());
    UseNewOutput();
  }

  // Quoted words keep their blanks and their quotes; words that a shell
  // would act on arrive as they are, and no shell ran them.
  void theProgramReceivesItsArgumentsUnchanged() {
    const QString marker = m_dir.filePath(QStringLiteral("marker"));
    const QString command = QStringLiteral("\"%1\" \"two words\" \"say \"\"\"hi\"\"\"\" $HOME `id` ; touch %2 | >x *")
                                .arg(kProgram, marker);
    QVERIFY(CProcess(QString(), command).Start());
    QVERIFY(HasNoChild());
    const QList<QByteArray> expected{
        "two words", "say \"hi\"", "$HOME", "`id`", ";", "touch", QFile::encodeName(marker), "|", ">x", "*"};
    QCOMPARE(Received(), expected);
    QVERIFY(!QFile::exists(marker));
  }

  // Arguments given as a list arrive whole: quotes and blanks in them split
  // nothing.
  void anArgumentListArrivesWhole() {
    const QStringList arguments{QStringLiteral("/tmp/a\" \"b c/Tmp1"), QStringLiteral("\"\"\"x")};
    QVERIFY(CProcess(kProgram, arguments).Start());
    QVERIFY(HasNoChild());
    QCOMPARE(Received(), (QList<QByteArray>{"/tmp/a\" \"b c/Tmp1", "\"\"\"x"}));
    QVERIFY(!CProcess(QString(), QStringList{QStringLiteral("x")}).Start());
  }

  void anApplicationNameReplacesTheFirstWord() {
    QVERIFY(CProcess(kProgram, QStringLiteral("editor \"a b\" c")).Start());
    QCOMPARE(Received(), (QList<QByteArray>{"a b", "c"}));
    // The earlier file still exists, so without a new name Received would return the old arguments
    // at once.
    UseNewOutput();
    QVERIFY(CProcess(kProgram, QString()).Start());
    QCOMPARE(Received(), QList<QByteArray>{});
  }

  void aProgramWithoutAFolderIsLookedUpInPath() {
    const QFileInfo program(kProgram);
    const QByteArray saved_path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(program.absolutePath()) + ":" + saved_path);
    const bool started = CProcess(QString(), program.fileName() + QStringLiteral(" found")).Start();
    // Restored before the check, because a failing QVERIFY leaves the function and would keep the
    // changed PATH for later tests.
    qputenv("PATH", saved_path);
    QVERIFY(started);
    QCOMPARE(Received(), QList<QByteArray>{"found"});
  }

  void nothingToStartIsFalse_data() {
    QTest::addColumn<QString>("application");
    QTest::addColumn<QString>("command");
    QTest::newRow("nothing") << QString() << QString();
    QTest::newRow("blanks") << QString() << QStringLiteral("   ");
    QTest::newRow("missing program") << QString() << QStringLiteral("/nonexistent/qx-editor \"log.txt\"");
    QTest::newRow("not in PATH") << QString() << QStringLiteral("qx-no-such-editor log.txt");
    QTest::newRow("missing application") << QStringLiteral("/nonexistent/qx-editor") << QStringLiteral("x log.txt");
  }
  void nothingToStartIsFalse() {
    QFETCH(QString, application);
    QFETCH(QString, command);
    QVERIFY(!CProcess(application, command).Start());
    QVERIFY(HasNoChild());
  }

 private:
  // The file that the next program started writes its arguments to.
  void UseNewOutput() {
    // The counter gives each start a file that does not exist yet, which the wait in Received
    // relies on.
    m_output = m_dir.filePath(QStringLiteral("arguments-%1").arg(++m_run));
    qputenv("QX_TEST_ARGUMENTS_FILE", QFile::encodeName(m_output));
  }

  // The arguments the program wrote, once it has written them.
  QList<QByteArray> Received() {
    QFile file(m_output);
    // Existence is enough to wait for, as the helper renames its finished file into place.
    if (!QTest::qWaitFor([&] { return file.exists(); }, 30000)) return {QByteArray("(the program wrote nothing)")};
    if (!file.open(QIODevice::ReadOnly)) return {QByteArray("(unreadable)")};
    QList<QByteArray> words = file.readAll().split('\0');
    // Each argument ends in NUL, so the split leaves an empty last piece. An empty file gives just
    // that piece, hence an empty list.
    words.removeLast();  // after the last NUL
    return words;
  }

  QTemporaryDir m_dir;
  QString m_output;
  int m_run = 0;
};

QX_QT_TEST_MAIN(CProcessTest)
#include "CProcess_test.moc"
