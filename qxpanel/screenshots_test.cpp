// Pictures of the front end's windows for the documentation, as the
// offscreen platform draws them: qxpanel-<name>.png beside this program
// (docs/ holds copies). The progress window is taken during a reading
// through the logger.
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QTest>
#include <QTimer>
#include <memory>

#include <QProgressBar>

#include "cardaccess/logger_link.h"
#include "harvest/harvest_main.h"
#include "qxpanel/aboutdlg.h"
#include "qxpanel/dialog_testing.h"
#include "qxpanel/dlginitcomment.h"
#include "qxpanel/dlgparamsgeneral.h"
#include "qxpanel/dlgparamsinit.h"
#include "qxpanel/dlgparamsread.h"
#include "qxpanel/dlgprogress.h"
#include "qxpanel/help.h"
#include "qxpanel/help_window.h"
#include "qxpanel/kor_drivers_testing.h"
#include "qxpanel/modal_script_testing.h"
#include "qxpanel/operation_options.h"
#include "qxpanel/operations.h"
#include "qxpanel/progress_port.h"
#include "qxpanel/qxpaneldlg.h"
#include "qxpanel/save_file_dialog_fake.h"
#include "qxpanel/screenshot_testing.h"
#include "qxpanel/settings.h"
#include "qxpanel/settings_testing.h"
#include "repository/KorMessageBox/KorMessageBoxFlags.h"
#include "repository/qt_test_main.h"
#include "runtime/clock_fake.h"
#include "runtime/options.h"
#include "sim/cardwriter/card_writer.h"
#include "sim/cardwriter/sector_sink.h"
#include "sim/logger/logger_peer_testing.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

bool save(QWidget* window, const char* name) { return saveScreenshot(window, name); }

}  // namespace

// Two independent picture runs: the idle dialogs, each built over a main window, and the progress
// window, caught from inside a running operation.
class ScreenshotsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // The same two steps as in CQXPANELApp's constructor: the port makes an operation show the
    // progress window, and the full option set lets harvest_main take the options handed to it.
    installProgressPort();
    set_host_option_set(OptionSet::all);
  }
  void init() { freshSettings(); }

  void dialogs() {
    // Installed before any dialog is built, because General looks for drivers when it opens.
    // pellix97 is the stored default, so its entry is the one selected.
    KorDrivers drivers;
    QVERIFY2(drivers.install("pellix97", 2), drivers.error().c_str());
    CQXPANELDlg mainWindow;
    QVERIFY(save(&mainWindow, "main"));
    {
      CDlgParamsGeneral general(&mainWindow);
      // Until the probe has ended the status label still says that it is looking for drivers, and
      // the picture would show that.
      QTRY_VERIFY(general.driversProbed());
      QVERIFY(save(&general, "general"));
    }
    {
      CDlgParamsInit primer(&mainWindow);
      QVERIFY(save(&primer, "primer"));
    }
    {
      CDlgParamsRead harvest(&mainWindow);
      QVERIFY(save(&harvest, "harvest"));
    }
    {
      CDlgInitComment comment(&mainWindow);
      control<QLineEdit>(&comment, 1018)->setText("north mast, run 7");
      QVERIFY(save(&comment, "comment"));
    }
    {
      CDlgParamsInit primer(&mainWindow);
      primer.show();
      CHelpWindow* help = CHelpWindow::showPage(helpUrl(kHelpPrimerSettings));
      QVERIFY(save(help, "help"));
      help->close();
    }
    CAboutDlg about(&mainWindow);
    QVERIFY(save(&about, "about"));
  }

  // A reading through the logger (its emulator's engine, in virtual time,
  // 50 ms an answer), taken at about a third of the card, when the rate
  // and the time left are known, and at its end (progress-finished).
  void progressDuringAReading() {
    FakeClockScope clock;
    reset_logger_link();
    constexpr uint32_t kSectors = 1000;
    LoggerPeer peer(kSectors);
    std::string error;
    {
      // Opens the file behind the peer's own descriptor, so what the writer puts there is what the
      // reading gets from the logger. The block closes the sink before the reading starts.
      auto sink = cardwriter::ImageFileSink::open("/proc/self/fd/" + std::to_string(peer.logger.card.fd), &error);
      QVERIFY2(sink, error.c_str());
      cardwriter::CardPlan plan;
      plan.sectors = kSectors;
      QVERIFY2(cardwriter::prepare_card(*sink, plan, &error), error.c_str());
      cardwriter::CardWriter writer(*sink);
      QVERIFY(writer.open());
      // Record lengths run from 100 to 399 bytes and start over every 300 records: five rounds,
      // 374250 bytes in all.
      for (int i = 0; i < 1500; ++i) QVERIFY(writer.append_data(std::string(100 + i % 300, 'p')));
      QVERIFY(writer.finish());
    }
    peer.answer_hook = [](uint64_t, SimAnswer&, SimAnswer& reply) { reply.delay_us = 46000; };
    // Review is 1 in a fresh store, and the operations are refused until it is 0.
    writeSetting(Settings::Review, 0);
    writeSetting(Settings::UseLogger, 1);

    TempDir work;
    bool saved = false;
    bool savedEnd = false;
    QMetaObject::Connection shot;
    QTimer watch;  // the window exists once the operation has begun
    // runOperation does not return before the end, so the window is looked for from a timer that
    // fires while the operation pumps events. Once `shot` is set, the search is over.
    connect(&watch, &QTimer::timeout, [&] {
      CDlgProgress* progress = CDlgProgress::current();
      if (!progress || shot) return;
      watch.stop();
      QProgressBar* bar = progress->findChild<QProgressBar*>(QStringLiteral("progressBar"));
      shot = connect(bar, &QProgressBar::valueChanged, [&, progress, bar](int value) {
        // Once the whole last frame is in the window: at the next pump.
        if (bar->maximum() != 0 && value == bar->maximum() && !savedEnd)
          QTimer::singleShot(0, progress, [&, progress] { savedEnd = save(progress, "progress-finished"); });
        // A maximum of 0 means that the bar has no range yet. With a maximum of 900, values below
        // 300 are passed over. `saved` keeps the result of the save, so a failed picture is tried
        // again at the next value.
        if (saved || bar->maximum() == 0 || value * 3 < bar->maximum()) return;
        if (!progress->estimateLine().contains(QStringLiteral(" left"))) return;
        saved = save(progress, "progress");
      });
    });
    watch.start(0);
    QStringList said;
    // Queued before the operation starts, since its result box has to be answered before
    // runOperation can return.
    answerModals({pressButton(nsKORRepository::IDOK, &said)});
    QWidget mainWindow;
    const QString log = QString::fromStdString(work.file("run.log"));
    OptionList list = harvestOptionList({QString::fromStdString(work.file("rec.dat")), {}, {}}, log);
    runOperation(&mainWindow, harvest_main, list, log, QString::fromLatin1(kHarvestSucceeded),
                 QString::fromLatin1(kHarvestFailed));
    // The slot holds references to locals of this function, so it is cut off before they go.
    disconnect(shot);
    reset_logger_link();
    QVERIFY(saved);
    QVERIFY(savedEnd);
    QCOMPARE(said, QStringList({"Card successfully read"}));
  }
};

QX_QT_TEST_MAIN(ScreenshotsTest)
#include "screenshots_test.moc"
