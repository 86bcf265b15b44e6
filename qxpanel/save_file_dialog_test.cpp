// The real save-file dialog, once: where it starts, what it offers, and
// that it takes an existing file without asking.
#include "qxpanel/save_file_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QObject>
#include <QTest>

#include "repository/KorMessageBox/KorMessageBox_testing.h"
#include "repository/qt_test_main.h"
#include "tests/support/temp_dir.h"

// Drives the dialog from inside its own modal loop: choose() blocks, so the handler that inspects
// and answers it has to be registered beforehand.
class SaveFileDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void startsFromTheProposedNameAndTakesAnExistingFile() {
    TempDir dir;
    // Canonical on both sides of the later comparisons, because a temporary folder may be reached
    // through a symbolic link.
    const QString folder = QDir(QString::fromStdString(dir.path())).canonicalPath();
    write_file(dir.file("Harvest_201003151427.dat"), "old");
    const QString previous = QDir::currentPath();
    // The proposed name below is relative, so the dialog can only start in the right folder if the
    // current folder is this one.
    QDir::setCurrent(folder);

    QFileDialog* seen = nullptr;
    QString filter, startFolder, startName;
    // The handler copies what it sees into locals, since the dialog is a local of choose() and is
    // gone when that returns. Afterwards seen serves only as a sign that a QFileDialog appeared.
    nsKORRepository::OnNextBox([&](QDialog* box) {
      seen = qobject_cast<QFileDialog*>(box);
      if (!seen) return;
      filter = seen->nameFilters().join('|');
      startFolder = seen->directory().canonicalPath();
      QLineEdit* name = seen->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      startName = name->text();
      QVERIFY(seen->acceptMode() == QFileDialog::AcceptSave);
      QVERIFY(seen->testOption(QFileDialog::DontConfirmOverwrite));
      QVERIFY(seen->defaultSuffix().isEmpty());
      QTest::keyClick(name, Qt::Key_Return);
    });
    const std::optional<QString> chosen = saveFileDialog().choose(nullptr, "Harvest_201003151427.dat");
    // Restored before the checks, because a failing QVERIFY returns from the test at once.
    QDir::setCurrent(previous);

    QVERIFY(seen);
    QCOMPARE(filter, "All files (*)");
    QCOMPARE(startFolder, folder);
    QCOMPARE(startName, "Harvest_201003151427.dat");
    QVERIFY(chosen.has_value());
    QCOMPARE(QFileInfo(*chosen).canonicalFilePath(), folder + "/Harvest_201003151427.dat");

    // Rejecting the second dialog must give no value, even though a file name was already filled
    // in.
    nsKORRepository::OnNextBox([](QDialog* box) { box->reject(); });
    QVERIFY(!saveFileDialog().choose(nullptr, folder + "/other.dat").has_value());
  }
};

QX_QT_TEST_MAIN(SaveFileDialogTest)
#include "save_file_dialog_test.moc"
