// Both operations in-process, as the menu commands run them: against the
// PC Card driver emulator serving a card image, with the message boxes,
// the comment dialog and the save-file dialog answered as a user would.
#include "qxpanel/operations.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QObject>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <string>

#include "qxpanel/dialog_testing.h"
#include "qxpanel/dlgprogress.h"
#include "qxpanel/kor_drivers_testing.h"
#include "qxpanel/modal_script_testing.h"
#include "qxpanel/progress_paints_testing.h"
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
using nsKORRepository::IDNO;
using nsKORRepository::IDOK;
using nsKORRepository::IDYES;

namespace {

constexpr uint32_t kSectors = 600;
const QString kFailedReading = QStringLiteral("Read done!\nThere were errors. Review Logfile !!");
// The failure box of a reading that the user stopped.
const QString kUserBreakReading = kFailedReading + "\n\nERROR: user break";
// The failure box of a reading through a driver with no card in its slot,
// naming the last error line.
const QString kFailedWithoutCard = kFailedReading + "\n\nERROR: opening PC Card on \\\\.\\pellix97";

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
    // Once is enough, as the port stays installed for the whole process; without it the progress
    // window would get no lines and Cancel would not reach the reading.
    installProgressPort();
    set_host_option_set(OptionSet::all);
  }

  void init() {
    freshSettings();
    work = std::make_unique<TempDir>();
    QDir().mkpath(qs(work->file("tmp")));
    // Temporary files go to a folder of their own, so that temporaryFiles() sees nothing but what
    // an operation left behind.
    qputenv("TMPDIR", work->file("tmp").c_str());
    writeEditorStandIn(work->file("editor"));
    qputenv("QX_EDITOR", work->file("editor").c_str());
    drivers = std::make_unique<KorDrivers>();
    // With these two settings at 0 neither the review warning nor the card removal question
    // appears; tests that want one turn it on again.
    writeSetting(Settings::Review, 0);
    writeSetting(Settings::UseLogger, 0);
    said.clear();
  }

  void cleanup() {
    // A test that failed early may leave answers queued, which must not press buttons in the next
    // test.
    cancelModalAnswers();
    // The driver goes before the work folder, since the card images it serves lie there.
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
    // The second operation needs its own answer, because the first script held just one.
    answerModals({pressButton(IDOK, &said)});
    harvestOperation(&mainWindow);
    QCOMPARE(said, QStringList(2, "Please review the settings before using Primer/Harvest"));
    // The harvest was refused before it asked for a record file, and before any temporary file was
    // made.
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
    // The dialog has stored the comment by the time the removal question is asked, so cancelling
    // there does not undo it.
    QCOMPARE(readSetting(Settings::Comment), "run 9");
    QVERIFY(temporaryFiles().isEmpty());
  }

  // Each box after the comment dialog, the file dialog or the progress
  // window belongs to the main window, so that it is centred on it.
  void boxesBelongToTheMainWindow() {
    const std::string card = work->file("card.img");
    QVERIFY(recordCard(card, 10));
    QVERIFY2(drivers->install("pellix97", 1, {"--card", "0=" + card}), drivers->error().c_str());
    QList<QWidget*> owners;
    auto owned = [&](ModalStep step) -> ModalStep {
      return [&owners, step](QDialog* box) {
        owners << box->parentWidget();
        step(box);
      };
    };
    writeSetting(Settings::UseLogger, 1);
    answerModals({enterComment("run 9"), owned(pressButton(IDCANCEL, &said))});
    primerOperation(&mainWindow);
    FakeSaveFileDialog files;
    files.answers = {qs(work->file("rec.dat")), qs(work->file("rec.dat"))};
    answerModals({owned(pressButton(IDCANCEL, &said))});
    harvestOperation(&mainWindow);
    writeSetting(Settings::UseLogger, 0);
    answerModals({owned(pressButton(IDOK, &said))});
    harvestOperation(&mainWindow);
    QCOMPARE(said.last(), "Card successfully read");
    QCOMPARE(owners, QList<QWidget*>(3, &mainWindow));
  }

  void primerThenHarvestThroughTheDriver() {
    const std::string card = work->file("card.img");
    // The card starts as 600 * 512 = 307200 equal bytes, so the comment harvested below can only
    // come from the primer run.
    write_file(card, std::string(kSectors * 512, '\x5A'));
    // Two sockets with the card in number 1, to match the PCMCIASocket setting below; a run that
    // ignored the setting would look in the wrong socket.
    QVERIFY2(drivers->install("pellix97", 2, {"--card", "1=" + card}), drivers->error().c_str());
    writeSetting(Settings::PCMCIASocket, 1);
    writeSetting(Settings::CreateComment, 1);
    writeSetting(Settings::CreateOpts, 1);

    // One answer for the comment dialog and one for the result box; with the logger off no
    // question comes between them.
    answerModals({enterComment("north mast, run 7"), pressButton(IDOK, &said)});
    primerOperation(&mainWindow);
    QCOMPARE(said, QStringList({"Card successfully initialized"}));
    QCOMPARE(readSetting(Settings::Comment), "north mast, run 7");
    QVERIFY(temporaryFiles().isEmpty());

    FakeSaveFileDialog files;
    files.answers = {qs(work->file("rec.dat"))};
    answerModals({pressButton(IDOK, &said)});
    harvestOperation(&mainWindow);
    // The list still holds the primer's text from above, so only the last entry is the harvest's.
    QCOMPARE(said.last(), "Card successfully read");
    QVERIFY(files.proposed.first().startsWith("Harvest_"));
    // The comment makes the full round trip: from the dialog through the setting and the temporary
    // file to the card, and back into a file named after the record file.
    QCOMPARE(read_file(work->file("rec.txt")), "north mast, run 7");
    const std::string options = read_file(work->file("rec.opt"));
    // The hexadecimal digits may be in either letter case.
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
    harvestInTheWorkFolder();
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
    QCOMPARE(showText, QStringLiteral("&Show records"));
    QTRY_VERIFY_WITH_TIMEOUT(file_exists(work->file("qxview.args")), 10000);
    QCOMPARE(read_file(work->file("qxview.args")), "--|" + record + "|");
  }

  void shortLgrPortAbandonsBeforeTheProgressWindow_data() {
    QTest::addColumn<QString>("lgrPort");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty") << ""
                           << "The COM port setting LgrPort is empty.\nChoose a port under Settings > General.";
    QTest::newRow("CO")
        << "CO"
        << "The COM port setting LgrPort (\"CO\") names no port.\nChoose a port under Settings > General.";
  }
  void shortLgrPortAbandonsBeforeTheProgressWindow() {
    QFETCH(QString, lgrPort);
    QFETCH(QString, message);
    QVERIFY2(drivers->install("pellix97", 1), drivers->error().c_str());
    writeSetting(Settings::LgrPort, lgrPort);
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
    QCOMPARE(said, QStringList(2, message));
    QVERIFY(!progressShown);
    QVERIFY(temporaryFiles().isEmpty());
    QVERIFY(!file_exists(work->file("rec.dat")));
  }

  void failureShowsTheLogInTheEditor() {
    FakeClockScope clock;                                                 // no real 4 s and 1 s pauses
    QVERIFY2(drivers->install("pellix97", 1), drivers->error().c_str());  // no card in the slot
    std::string editorArgument, log;
    failedHarvest(&editorArgument, &log);
    // The box names the last error line.
    QCOMPARE(said, QStringList({kFailedWithoutCard}));
    QVERIFY2(QString::fromStdString(editorArgument).startsWith(qs(work->file("tmp/Tmp"))), editorArgument.c_str());
    QVERIFY2(log.find(" ERROR: ") != std::string::npos, log.c_str());
    QVERIFY2(log.find(" close logfile\n") != std::string::npos, log.c_str());
    QVERIFY(fake_clock().slept_ms >= 5000);
    QVERIFY(temporaryFiles().isEmpty());
  }

  // No temporary file, no operation: the box says why, and nothing runs.
  void temporaryFilesThatCannotBeMadeStopTheOperation_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<uint>("mode");  // 0: no such folder
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing") << "missing" << 0u << "the temporary folder does not exist";
    QTest::newRow("shared without sticky bit")
        << "shared" << 0777u << "others can write to the temporary folder and it has no sticky bit";
  }
  void temporaryFilesThatCannotBeMadeStopTheOperation() {
    QFETCH(QString, folder);
    QFETCH(uint, mode);
    QFETCH(QString, reason);
    const QString tmp = qs(work->file(folder.toStdString()));
    if (mode != 0) {
      QVERIFY(QDir().mkdir(tmp));
      QCOMPARE(chmod(QFile::encodeName(tmp).constData(), mode), 0);
    }
    const std::string card = work->file("card.img");
    QVERIFY(recordCard(card, 10));
    QVERIFY2(drivers->install("pellix97", 1, {"--card", "0=" + card}), drivers->error().c_str());
    qputenv("TMPDIR", QFile::encodeName(tmp));
    writeSetting(Settings::Comment, "kept");
    bool progressShown = false;
    auto noteProgress = [&](QDialog* box) {
      progressShown = progressShown || CDlgProgress::current() != nullptr;
      pressButton(IDOK, &said)(box);
    };
    answerModals({enterComment(QStringLiteral("kept")), noteProgress});
    primerOperation(&mainWindow);
    FakeSaveFileDialog files;
    files.answers = {qs(work->file("rec.dat"))};
    answerModals({noteProgress});
    harvestOperation(&mainWindow);
    const QString why = QStringLiteral("The operation cannot start: no temporary file can be made.\n%1: %2")
                            .arg(mode != 0 ? QDir(tmp).canonicalPath() : tmp, reason);
    QCOMPARE(said, QStringList(2, why));
    QVERIFY(!progressShown);
    QVERIFY(!file_exists(work->file("rec.dat")));
    QVERIFY(!file_exists(work->file("editor.arg")));
    if (mode != 0) QVERIFY(QDir(tmp).entryList(QDir::Files).isEmpty());
  }

  // File names up to the path limit reach their files; a longer one is
  // refused, naming it, before anything is opened.
  void longNamesWorkAndLongerOnesAreRefused() {
    const std::string card = work->file("card.img");
    QVERIFY(recordCard(card, 10));
    QVERIFY2(drivers->install("pellix97", 1, {"--card", "0=" + card}), drivers->error().c_str());
    writeSetting(Settings::CreateComment, 1);
    writeSetting(Settings::CreateOpts, 1);
    std::string folder = work->path();
    while (folder.size() < 300) folder += "/" + std::string(100, 'f');
    QVERIFY(QDir().mkpath(qs(folder)));

    FakeSaveFileDialog files;
    files.answers = {qs(folder + "/rec.dat")};
    answerModals({pressButton(IDOK, &said)});
    harvestOperation(&mainWindow);
    QCOMPARE(said, QStringList({"Card successfully read"}));
    for (const char* name : {"/rec.dat", "/rec.txt", "/rec.opt"}) QVERIFY2(file_exists(folder + name), name);
    QCOMPARE(read_file(folder + "/rec.txt"), "recorded by the card writer");

    said.clear();
    const QString tooLong = qs(folder + "/" + std::string(4096 - folder.size(), 'r') + ".dat");
    files.answers = {tooLong};
    bool progressShown = false;
    int boxHeight = 0;
    answerModals({[&](QDialog* box) {
      progressShown = CDlgProgress::current() != nullptr;
      boxHeight = box->height();
      pressButton(IDOK, &said)(box);
    }});
    harvestOperation(&mainWindow);
    // The name's start and end, not a box taller than the screen.
    QCOMPARE(said,
             QStringList(QStringLiteral("The name of the record file is too long (%1 characters, at most 4095):\n%2")
                             .arg(tooLong.size())
                             .arg(tooLong.left(40) + QChar(0x2026) + tooLong.right(40))));
    QVERIFY2(boxHeight < 300, QByteArray::number(boxHeight));
    QVERIFY(!progressShown);
    QVERIFY(temporaryFiles().isEmpty());
  }

  // A file name with a control character is refused in a box that names
  // the file, shown escaped, before the progress window opens.
  void namesWithControlCharactersAreRefused() {
    const std::string card = work->file("card.img");
    QVERIFY(recordCard(card, 10));
    const std::string before = read_file(card);
    QVERIFY2(drivers->install("pellix97", 1, {"--card", "0=" + card}), drivers->error().c_str());
    bool progressShown = false;
    auto noteProgress = [&](QDialog* box) {
      progressShown = progressShown || CDlgProgress::current() != nullptr;
      pressButton(IDOK, &said)(box);
    };
    FakeSaveFileDialog files;
    files.answers = {qs(work->file("new\nline.dat"))};
    answerModals({noteProgress});
    harvestOperation(&mainWindow);
    writeSetting(Settings::PCMCIADriver, "pellix97\r");
    answerModals({enterComment(QString()), noteProgress});
    primerOperation(&mainWindow);
    const QString refused =
        QStringLiteral("The name of the %1 holds a control character, which no file name may hold:\n%2");
    QCOMPARE(said, QStringList({refused.arg("record file", qs(work->file("new\\nline.dat"))),
                                refused.arg("PC Card driver", "\\\\.\\pellix97\\r")}));
    QVERIFY(!progressShown);
    QVERIFY(!file_exists(work->file("new")));
    QVERIFY(temporaryFiles().isEmpty());
    QCOMPARE(read_file(card), before);
  }

  // QXPANEL=1.ini in the current folder as a FIFO: the operation fails at
  // once instead of waiting in open() for a writer that never comes.
  void aStartUpFileThatIsAFifoFailsTheOperation() {
    FakeClockScope clock;
    QCOMPARE(mkfifo(work->file("QXPANEL=1.ini").c_str(), 0600), 0);
    harvestInTheWorkFolder();
    // Before the log: the error in the box, no empty log in the editor.
    QCOMPARE(said, QStringList({"Read done!\nThere were errors.\n\nERROR: QXPANEL=1.ini: not a regular file"}));
    QVERIFY(!file_exists(work->file("editor.arg")));
    QVERIFY(!file_exists(work->file("rec.dat")));
  }

  // A long temporary folder with double quotes and blanks in its name: the
  // log is written to the file made there, and the editor gets that path
  // whole as its one argument.
  void theEditorGetsTheLogPathWhole() {
    FakeClockScope clock;
    std::string tmp = work->file("t \"q\" \"");
    tmp += std::string(256 - tmp.size(), 'd');
    QVERIFY(QDir().mkpath(qs(tmp)));
    qputenv("TMPDIR", tmp.c_str());
    QVERIFY2(drivers->install("pellix97", 1), drivers->error().c_str());  // no card: the reading fails
    std::string editorArgument, log;
    failedHarvest(&editorArgument, &log);
    QCOMPARE(said, QStringList({kFailedWithoutCard}));
    QCOMPARE(editorArgument.substr(0, tmp.size() + 4), tmp + "/Tmp");
    QCOMPARE(editorArgument.size(), tmp.size() + 11);  // "/TmpXXXXXX" and the echo's line end
    QVERIFY2(log.find(" open logfile\n") != std::string::npos, log.c_str());
    QVERIFY(QDir(qs(tmp)).entryList(QDir::Files).isEmpty());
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
    QCOMPARE(said, QStringList({kUserBreakReading}));
    // The break is the last thing the log says.
    QVERIFY2(log.find(" ERROR: user break\n") != std::string::npos, log.c_str());
    const size_t close = log.rfind('\n', log.size() - 2);
    QVERIFY2(log.substr(log.rfind('\n', close - 1)).find(" ERROR: user break\n") != std::string::npos, log.c_str());
    QVERIFY(temporaryFiles().isEmpty());
  }

  // An operation that fails at once: through the 4 s pause the window is
  // on the screen with its error line, painted and taking events, and
  // Cancel ends the pause.
  void theFailurePauseKeepsTheWindowAlive() {
    QVERIFY2(drivers->install("pellix97", 1), drivers->error().c_str());  // no card in the slot
    FakeSaveFileDialog files;
    files.answers = {qs(work->file("rec.dat"))};
    PaintCounter paints;
    qApp->installEventFilter(&paints);
    QString errorShown;
    int ticks = 0;
    QElapsedTimer clock;
    QTimer tick;
    connect(&tick, &QTimer::timeout, [&] {
      CDlgProgress* progress = CDlgProgress::current();
      if (!progress || progress->errorLine().isEmpty()) return;
      if (ticks++ == 0) {
        clock.start();
        paints.paints = 0;
      }
      errorShown = progress->errorLine();
      if (clock.elapsed() >= 1000) QTest::mouseClick(control<QPushButton>(progress, 2), Qt::LeftButton);
    });
    tick.start(20);
    answerModals({pressButton(IDOK, &said)});
    harvestOperation(&mainWindow);
    qApp->removeEventFilter(&paints);
    QCOMPARE(errorShown, "ERROR: opening PC Card on \\\\.\\pellix97");
    QVERIFY2(ticks >= 20, QByteArray::number(ticks));
    QVERIFY(paints.paints > 0);
    QVERIFY2(clock.elapsed() < 3000, QByteArray::number(clock.elapsed()));
  }

  // A driver that takes the connection and never answers: Cancel ends the
  // request within a moment, not after the 10 s of its answer time.
  void cancelEndsARequestThatIsNeverAnswered() {
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = drivers->dir() + "/pellix97";
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    QCOMPARE(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    QCOMPARE(listen(listener, 4), 0);
    FakeSaveFileDialog files;
    files.answers = {qs(work->file("rec.dat"))};
    QElapsedTimer clock;
    QTimer::singleShot(300, [&] {
      clock.start();
      if (CDlgProgress* progress = CDlgProgress::current())
        QTest::mouseClick(control<QPushButton>(progress, 2), Qt::LeftButton);
    });
    qint64 ended = -1;
    answerModals({[&](QDialog* box) {
      if (ended < 0) ended = clock.elapsed();
      pressButton(IDOK, &said)(box);
    }});
    harvestOperation(&mainWindow);
    close(listener);
    QCOMPARE(said, QStringList({kUserBreakReading}));
    // Cancel, the end of the request, and the editor's head start of 1 s.
    QVERIFY2(ended >= 0 && ended < 3000, QByteArray::number(ended));
  }

  // While a command runs its menu commands are off, and closing the main
  // window asks first: Yes cancels the operation and closes the window
  // once it has ended, No lets it run and keeps the window. Closing the
  // progress window asks the same: Yes cancels, No lets it run.
  void closingTheMainWindowDuringAnOperationAsks_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("closeButton");     // else Esc
    QTest::addColumn<bool>("progressWindow");  // the progress window's close button
    QTest::newRow("Esc, Yes") << int(IDYES) << false << false;
    QTest::newRow("Esc, No") << int(IDNO) << false << false;
    QTest::newRow("close button, Yes") << int(IDYES) << true << false;
    QTest::newRow("progress window, Yes") << int(IDYES) << true << true;
    QTest::newRow("progress window, No") << int(IDNO) << true << true;
  }
  void closingTheMainWindowDuringAnOperationAsks() {
    QFETCH(int, answer);
    QFETCH(bool, closeButton);
    QFETCH(bool, progressWindow);
    FakeClockScope clock;
    const std::string card = work->file("card.img");
    QVERIFY(recordCard(card, 10));
    QVERIFY2(drivers->install("pellix97", 1, {"--card", "0=" + card}), drivers->error().c_str());
    FakeSaveFileDialog files;
    files.answers = {qs(work->file("rec.dat"))};
    CQXPANELDlg window;
    window.show();
    QAction* harvest = control<QAction>(&window, 32775);
    bool enabledMeanwhile = true;
    bool visibleAfterClose = false;
    QTimer::singleShot(0, [&] {
      enabledMeanwhile = harvest->isEnabled() || control<QAction>(&window, 32771)->isEnabled();
      if (progressWindow)
        CDlgProgress::current()->close();
      else if (closeButton)
        window.close();
      else
        QTest::keyClick(&window, Qt::Key_Escape);
      visibleAfterClose = window.isVisible();
    });
    std::string log;
    answerModals({pressButton(answer, &said), [&](QDialog* box) {
                    if (answer == IDYES) {
                      QTRY_VERIFY_WITH_TIMEOUT(file_exists(work->file("editor.log")), 20000);
                      log = read_file(work->file("editor.log"));
                    }
                    pressButton(IDOK, &said)(box);
                  }});
    harvest->trigger();
    QVERIFY(!enabledMeanwhile);
    QVERIFY(visibleAfterClose);
    QVERIFY(harvest->isEnabled());
    if (answer == IDYES) {
      QCOMPARE(said, QStringList({"An operation is running. Cancel it and close?", kUserBreakReading}));
      QVERIFY2(log.find(" ERROR: user break\n") != std::string::npos, log.c_str());
      // The progress window's close cancels the operation only.
      QCOMPARE(window.isVisible(), progressWindow);
      if (!progressWindow) QCOMPARE(window.result(), int(QDialog::Rejected));
    } else {
      QCOMPARE(said, QStringList({"An operation is running. Cancel it and close?", "Card successfully read"}));
      QVERIFY(window.isVisible());
    }
  }

 private:
  QStringList temporaryFiles() const { return QDir(qs(work->file("tmp"))).entryList(QDir::Files); }

  // A Harvest into rec.dat from the work folder as the current folder,
  // where the option file QXPANEL=1.ini is read; its box goes to `said`.
  void harvestInTheWorkFolder() {
    const QString previous = QDir::currentPath();
    QDir::setCurrent(qs(work->path()));
    FakeSaveFileDialog files;
    files.answers = {qs(work->file("rec.dat"))};
    answerModals({pressButton(IDOK, &said)});
    harvestOperation(&mainWindow);
    QDir::setCurrent(previous);
  }

  // A Harvest into rec.dat that fails: what the editor got as its argument
  // and the log it showed, taken while the failure box is open; the box's
  // text goes to `said`.
  void failedHarvest(std::string* editorArgument, std::string* log) {
    FakeSaveFileDialog files;
    files.answers = {qs(work->file("rec.dat"))};
    answerModals({[&](QDialog* box) {
      QTRY_VERIFY_WITH_TIMEOUT(file_exists(work->file("editor.log")), 20000);
      *editorArgument = read_file(work->file("editor.arg"));
      *log = read_file(work->file("editor.log"));
      pressButton(IDOK, &said)(box);
    }});
    harvestOperation(&mainWindow);
  }

  std::unique_ptr<TempDir> work;
  std::unique_ptr<KorDrivers> drivers;
  QWidget mainWindow;
  // The texts of the boxes answered through pressButton, in the order they appeared; init()
  // empties it.
  QStringList said;
};

QX_QT_TEST_MAIN(OperationsTest)
#include "operations_test.moc"
