// Both operations in-process, as the menu commands run them: against the
// PC Card driver emulator serving a card image, with the message boxes,
// the comment dialog and the save-file dialog answered as a user would.
#include "qxpanel/operations.h"

#include <sys/stat.h>

#include <QAction>
#include <QDir>
#include <QObject>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <memory>
#include <string>

#include "qxpanel/dialog_testing.h"
#include "qxpanel/dlgprogress.h"
#include "qxpanel/kor_drivers_testing.h"
#include "qxpanel/modal_script_testing.h"
#include "qxpanel/progress_port.h"
#include "qxpanel/qxpaneldlg.h"
#include "qxpanel/save_file_dialog_fake.h"
#include "qxpanel/settings.h"
#include "qxpanel/settings_testing.h"
#include "qxpanel/text_editor_testing.h"
#include "repository/KorMessageBox/KorMessageBoxFlags.h"
#include "repository/qt_test_main.h"
#include "runtime/clock_fake.h"
#include "runtime/options.h"
#include "sim/cardwriter/card_recording_testing.h"
#include "sim/cardwriter/card_writer.h"
#include "sim/cardwriter/sector_sink.h"
#include "tests/support/temp_dir.h"

using nsKORRepository::IDCANCEL;
using nsKORRepository::IDOK;

namespace {

constexpr uint32_t kSectors = 600;
const QString kFailedReading = QStringLiteral("Read done!\nThere were errors. Review Logfile !!");

QString qs(const std::string& text) { return QString::fromStdString(text); }

// A card prepared and recorded on as the logger does it.
bool recordCard(const std::string& path, int records) {
  std::string error;
  std::unique_ptr<cardwriter::ImageFileSink> sink = cardwriter::ImageFileSink::create(path, kSectors, &error);
  if (!sink) return false;
  cardwriter::CardPlan plan;
  plan.sectors = kSectors;
  plan.comment = "recorded by the card writer";
  if (!cardwriter::prepare_card(*sink, plan, &error) || !sink->flush()) return false;
  sink.reset();
  return cardwriter::record_on_image(path, records,
                                     [](int i) { return std::string(size_t(20 + i % 200), char('a' + i % 26)); })
      .error.empty();
}

}  // namespace

class OperationsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    installProgressPort();
    set_host_option_set(OptionSet::all);
  }

  void init() {
    freshSettings();
    work = std::make_unique<TempDir>();
    QDir().mkpath(qs(work->file("tmp")));
    qputenv("TMPDIR", work->file("tmp").c_str());
    writeEditorStandIn(work->file("editor"));
    qputenv("QX_EDITOR", work->file("editor").c_str());
    drivers = std::make_unique<KorDrivers>();
    writeSetting(Settings::Review, 0);
    writeSetting(Settings::UseLogger, 0);
    said.clear();
  }

  void cleanup() {
    cancelModalAnswers();
    drivers.reset();
    qunsetenv("TMPDIR");
    qunsetenv("QX_EDITOR");
    work.reset();
  }

  void reviewRefusesBothOperations() {
    writeSetting(Settings::Review, 1);
    FakeSaveFileDialog files;
    answerModals({pressButton(IDOK, &said)});
    primerOperation(&mainWindow);
    answerModals({pressButton(IDOK, &said)});
    harvestOperation(&mainWindow);
    QCOMPARE(said, QStringList(2, "Please review the settings before using Primer/Harvest"));
    QVERIFY(files.proposed.isEmpty());
    QVERIFY(temporaryFiles().isEmpty());
  }

  // Given up at the question before an operation through the logger: the
  // comment stays stored, and nothing else happens.
  void commentStaysWhenTheCardRemovalIsCancelled() {
    writeSetting(Settings::UseLogger, 1);
    answerModals({enterComment("run 9"), pressButton(IDCANCEL, &said)});
    primerOperation(&mainWindow);
    QCOMPARE(said, QStringList({"Please remove the PC Card from the Quorvex\nand click on OK"}));
    QCOMPARE(readSetting(Settings::Comment), "run 9");
    QVERIFY(temporaryFiles().isEmpty());
  }

  void primerThenHarvestThroughTheDriver() {
    const std::string card = work->file("card.img");
    write_file(card, std::string(kSectors * 512, '\x5A'));
    QVERIFY2(drivers->install("pellix97", 2, {"--card", "1=" + card}), drivers->error().c_str());
    writeSetting(Settings::PCMCIASocket, 1);
    writeSetting(Settings::CreateComment, 1);
    writeSetting(Settings::CreateOpts, 1);

    answerModals({enterComment("north mast, run 7"), pressButton(IDOK, &said)});
    primerOperation(&mainWindow);
    QCOMPARE(said, QStringList({"Card successfully initialized"}));
    QCOMPARE(readSetting(Settings::Comment), "north mast, run 7");
    QVERIFY(temporaryFiles().isEmpty());

    FakeSaveFileDialog files;
    files.answers = {qs(work->file("rec.dat"))};
    answerModals({pressButton(IDOK, &said)});
    harvestOperation(&mainWindow);
    QCOMPARE(said.last(), "Card successfully read");
    QVERIFY(files.proposed.first().startsWith("Harvest_"));
    QCOMPARE(read_file(work->file("rec.txt")), "north mast, run 7");
    const std::string options = read_file(work->file("rec.opt"));
    QVERIFY2(options.find("protocol=0xBD4BA208") != std::string::npos ||
                 options.find("protocol=0xbd4ba208") != std::string::npos,
             options.c_str());
    QVERIFY(file_exists(work->file("rec.dat")));
    QVERIFY(temporaryFiles().isEmpty());
    QVERIFY(!file_exists(work->file("editor.arg")));
  }

  // Entry 0 of the list, "QXPANEL=1", names the option file that the
  // entries read in the current folder.
  void anOptionFileInTheCurrentFolderIsRead() {
    const std::string card = work->file("card.img");
    QVERIFY(recordCard(card, 10));
    QVERIFY2(drivers->install("pellix97", 1, {"--card", "0=" + card}), drivers->error().c_str());
    write_file(work->file("QXPANEL=1.ini"),
               "# read by every operation\ncommentoutput=" + work->file("from-ini.txt") + "\n");
    const QString previous = QDir::currentPath();
    QDir::setCurrent(qs(work->path()));
    FakeSaveFileDialog files;
    files.answers = {qs(work->file("rec.dat"))};
    answerModals({pressButton(IDOK, &said)});
    harvestOperation(&mainWindow);
    QDir::setCurrent(previous);
    QCOMPARE(said, QStringList({"Card successfully read"}));
    QCOMPARE(read_file(work->file("from-ini.txt")), "recorded by the card writer");
  }

  // The success box of a reading also offers "Show records", which starts
  // the viewer (here a stand-in found through PATH) on the file, as one
  // argument however it is named; OK closes the box as ever.
  void showRecordsStartsTheViewerOnTheFile() {
    const std::string card = work->file("card.img");
    QVERIFY(recordCard(card, 10));
    QVERIFY2(drivers->install("pellix97", 1, {"--card", "0=" + card}), drivers->error().c_str());
    write_file(work->file("qxview"),
               "#!/bin/sh\nprintf '%s|' \"$@\" > \"$0.args.part\"\nmv \"$0.args.part\" \"$0.args\"\n");
    chmod(work->file("qxview").c_str(), 0700);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QByteArray(work->path().c_str()) + ":" + path);
    const std::string record = work->file("a reading; $(x).dat");
    FakeSaveFileDialog files;
    files.answers = {qs(record)};
    QString showText;
    answerModals({[&](QDialog* box) {
      said.append(boxMessage(box));
      QAbstractButton* show = nsKORRepository::BoxButton(box, nsKORRepository::KMB_CTRL_REPORT);
      QVERIFY(show);
      showText = show->text();
      show->click();
      QVERIFY(box->isVisible());
      nsKORRepository::BoxButton(box, IDOK)->click();
    }});
    harvestOperation(&mainWindow);
    qputenv("PATH", path);
    QCOMPARE(said, QStringList({"Card successfully read"}));
    QCOMPARE(showText, QStringLiteral("Show records"));
    QTRY_VERIFY_WITH_TIMEOUT(file_exists(work->file("qxview.args")), 10000);
    QCOMPARE(read_file(work->file("qxview.args")), "--|" + record + "|");
  }

  void shortLgrPortAbandonsBeforeTheProgressWindow() {
    QVERIFY2(drivers->install("pellix97", 1), drivers->error().c_str());
    writeSetting(Settings::LgrPort, "");
    writeSetting(Settings::Comment, "kept");
    bool progressShown = false;
    auto noteProgress = [&](QDialog* box) {
      progressShown = progressShown || CDlgProgress::current() != nullptr;
      pressButton(IDOK, &said)(box);
    };
    answerModals({enterComment(QString()), noteProgress});
    primerOperation(&mainWindow);
    FakeSaveFileDialog files;
    files.answers = {qs(work->file("rec.dat"))};
    answerModals({noteProgress});
    harvestOperation(&mainWindow);
    QCOMPARE(said, QStringList(2, "An invalid argument was encountered."));
    QVERIFY(!progressShown);
    QVERIFY(temporaryFiles().isEmpty());
    QVERIFY(!file_exists(work->file("rec.dat")));
  }

  void failureShowsTheLogInTheEditor() {
    FakeClockScope clock;                                                 // no real 4 s and 1 s pauses
    QVERIFY2(drivers->install("pellix97", 1), drivers->error().c_str());  // no card in the slot
    FakeSaveFileDialog files;
    files.answers = {qs(work->file("rec.dat"))};
    std::string editorArgument, log;
    answerModals({[&](QDialog* box) {
      QTRY_VERIFY_WITH_TIMEOUT(file_exists(work->file("editor.log")), 20000);
      editorArgument = read_file(work->file("editor.arg"));
      log = read_file(work->file("editor.log"));
      pressButton(IDOK, &said)(box);
    }});
    harvestOperation(&mainWindow);
    QCOMPARE(said, QStringList({kFailedReading}));
    QVERIFY2(QString::fromStdString(editorArgument).startsWith(qs(work->file("tmp/Tmp"))), editorArgument.c_str());
    QVERIFY2(log.find(" ERROR: ") != std::string::npos, log.c_str());
    QVERIFY2(log.find(" close logfile\n") != std::string::npos, log.c_str());
    QVERIFY(fake_clock().slept_ms >= 5000);
    QVERIFY(temporaryFiles().isEmpty());
  }

  void cancelEndsTheReadingWithUserBreak() {
    FakeClockScope clock;
    const std::string card = work->file("card.img");
    QVERIFY(recordCard(card, 2000));
    QVERIFY2(drivers->install("pellix97", 1, {"--card", "0=" + card}), drivers->error().c_str());
    FakeSaveFileDialog files;
    files.answers = {qs(work->file("rec.dat"))};
    // Cancel as soon as the progress window takes events.
    QTimer::singleShot(0, [] {
      if (CDlgProgress* progress = CDlgProgress::current())
        QTest::mouseClick(control<QPushButton>(progress, 2), Qt::LeftButton);
    });
    std::string log;
    answerModals({[&](QDialog* box) {
      QTRY_VERIFY_WITH_TIMEOUT(file_exists(work->file("editor.log")), 20000);
      log = read_file(work->file("editor.log"));
      pressButton(IDOK, &said)(box);
    }});
    harvestOperation(&mainWindow);
    QCOMPARE(said, QStringList({kFailedReading}));
    QVERIFY2(log.find(" ERROR: user break\n") != std::string::npos, log.c_str());
    QVERIFY(temporaryFiles().isEmpty());
  }

  // While a command runs its menu commands are off, and closing the main
  // window waits for its end.
  void theMainWindowWaitsForTheOperation() {
    const std::string card = work->file("card.img");
    QVERIFY(recordCard(card, 10));
    QVERIFY2(drivers->install("pellix97", 1, {"--card", "0=" + card}), drivers->error().c_str());
    FakeSaveFileDialog files;
    files.answers = {qs(work->file("rec.dat"))};
    CQXPANELDlg window;
    window.show();
    QAction* harvest = window.findChild<QAction*>(QStringLiteral("cmd32775"));
    bool enabledMeanwhile = true;
    bool visibleAfterClose = false;
    QTimer::singleShot(0, [&] {
      enabledMeanwhile = harvest->isEnabled() || window.findChild<QAction*>(QStringLiteral("cmd32771"))->isEnabled();
      window.reject();
      visibleAfterClose = window.isVisible();
    });
    answerModals({pressButton(IDOK, &said)});
    harvest->trigger();
    QCOMPARE(said, QStringList({"Card successfully read"}));
    QVERIFY(!enabledMeanwhile);
    QVERIFY(visibleAfterClose);
    QVERIFY(!window.isVisible());
    QCOMPARE(window.result(), int(QDialog::Rejected));
    QVERIFY(harvest->isEnabled());
  }

 private:
  QStringList temporaryFiles() const { return QDir(qs(work->file("tmp"))).entryList(QDir::Files); }

  std::unique_ptr<TempDir> work;
  std::unique_ptr<KorDrivers> drivers;
  QWidget mainWindow;
  QStringList said;
};

QX_QT_TEST_MAIN(OperationsTest)
#include "operations_test.moc"
