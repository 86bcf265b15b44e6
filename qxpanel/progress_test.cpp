// The progress window as the operations' user-message port: its heading,
// the lines it shows and logs, and Cancel.
#include <QLabel>
#include <QObject>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <string>

#include "cardaccess/logger_link.h"
#include "harvest/harvest_main.h"
#include "qxpanel/dialog_testing.h"
#include "qxpanel/dlgprogress.h"
#include "qxpanel/progress_port.h"
#include "qxpanel/settings.h"
#include "qxpanel/settings_testing.h"
#include "repository/qt_test_main.h"
#include "runtime/clock_fake.h"
#include "runtime/clock_gate.h"
#include "runtime/entry_call_testing.h"
#include "runtime/log.h"
#include "runtime/operation.h"
#include "runtime/user_port.h"
#include "sim/cardwriter/card_writer.h"
#include "sim/cardwriter/sector_sink.h"
#include "sim/logger/logger_peer_testing.h"
#include "tests/support/temp_dir.h"

namespace {

bool polledEsc() {
  int code = 0;
  return key_poll(&code) && code == kKeyEsc;
}

// Key polls, at most one clock-gate stride of them, until the window shows
// `line`.
bool pollsUntilShown(const CDlgProgress& dialog, const QString& line) {
  for (uint32_t poll = 0; poll <= kClockGateMaxStride && dialog.statusLine() != line; ++poll) polledEsc();
  return dialog.statusLine() == line;
}

}  // namespace

class ProgressTest : public QObject {
  Q_OBJECT

  int expectedTotal = 0;

 private slots:
  void initTestCase() { installProgressPort(); }
  void init() { freshSettings(); }

  void headingNamesTheDevice_data() {
    QTest::addColumn<uint>("useLogger");
    QTest::addColumn<QString>("heading");
    QTest::newRow("logger") << 1u << "Operating on Quorvex via COM3";
    QTest::newRow("pc card") << 0u << "Operating on PC Card Drive pellix97, socket 1";
  }
  void headingNamesTheDevice() {
    QFETCH(uint, useLogger);
    QFETCH(QString, heading);
    writeSetting(Settings::UseLogger, useLogger);
    writeSetting(Settings::LgrPort, "COM3");
    writeSetting(Settings::PCMCIASocket, 1);
    CDlgProgress dialog;
    QCOMPARE(dialog.windowTitle(), "What's on ....");
    QCOMPARE(control<QLabel>(&dialog, 1021)->text(), heading);
    QCOMPARE(dialog.statusLine(), "... one moment please ...");
    QCOMPARE(control<QPushButton>(&dialog, 2)->text(), "&Cancel");
    // Named for what they are; the template's numbers stay as controlId.
    QCOMPARE(dialog.findChild<QLabel*>("statusLabel"), control<QLabel>(&dialog, 1019));
    QCOMPARE(dialog.findChild<QPushButton*>("cancelButton"), control<QPushButton>(&dialog, 2));
    QVERIFY(dialog.findChild<QLabel*>("errorLabel") && dialog.findChild<QProgressBar*>("progressBar"));
    // Busy until a total is known.
    QCOMPARE(dialog.findChild<QProgressBar*>("progressBar")->maximum(), 0);
  }

  void errorsAreShownAndLoggedUnlessQuiet() {
    FakeClockScope clock;
    TempDir dir;
    std::string log;
    {
      OperationScope operation;
      QVERIFY(log_open(dir.file("op.log").c_str()));
      CDlgProgress dialog;
      dialog.show();
      error_message("read error at sector %d", 17);
      QCOMPARE(dialog.errorLine(), "ERROR: read error at sector 17");
      QVERIFY(dialog.findChild<QLabel*>("errorLabel")->isVisible());
      advance_fake_clock(kProgressShowMs);
      set_quiet(true);
      error_message("expected while probing");
      set_quiet(false);
      // Status lines that follow leave the error line in view.
      status_message("record #%08lu", 5ul);
      QVERIFY(pollsUntilShown(dialog, "record #00000005"));
      QCOMPARE(dialog.errorLine(), "ERROR: read error at sector 17");
    }
    log = read_file(dir.file("op.log"));
    QVERIFY2(log.find(" ERROR: read error at sector 17\n") != std::string::npos, log.c_str());
    QVERIFY2(log.find("probing") == std::string::npos, log.c_str());
  }

  // The port reads the clock through a gate (runtime/clock_gate.h): a
  // pump that falls due may wait for up to one gate stride of calls.
  void theNewestLineShowsAtMostEveryShowInterval() {
    FakeClockScope clock;
    CDlgProgress dialog;
    dialog.show();
    status_message("record #%08lu (%lu bytes)", 1ul, 10ul);
    QCOMPARE(dialog.statusLine(), "record #00000001 (10 bytes)");
    status_message("record #%08lu (%lu bytes)", 2ul, 20ul);
    status_message("record #%08lu (%lu bytes)", 3ul, 30ul);
    QVERIFY(!pollsUntilShown(dialog, "record #00000003 (30 bytes)"));
    // Pumps fall due meanwhile, but the line waits for its own interval.
    advance_fake_clock(kProgressPumpMs);
    QVERIFY(!pollsUntilShown(dialog, "record #00000003 (30 bytes)"));
    QCOMPARE(dialog.statusLine(), "record #00000001 (10 bytes)");
    advance_fake_clock(kProgressShowMs - kProgressPumpMs);
    QVERIFY(pollsUntilShown(dialog, "record #00000003 (30 bytes)"));
    advance_fake_clock(kProgressShowMs);
    status_clear(0);
    QVERIFY(pollsUntilShown(dialog, ""));
    // A line kept last is put on the screen before the failure pause.
    status_message("search %08X", 0x400u);
    QCOMPARE(dialog.statusLine(), "");
    showProgressNow();
    QCOMPARE(dialog.statusLine(), "search 00000400");
  }

  // The logger back end asks for the card with plain output; its line end
  // leaves the request on the screen.
  void plainOutputBecomesTheLine() {
    FakeClockScope clock;
    CDlgProgress dialog;
    plain_output("remove memorycard and insert it again");
    QCOMPARE(dialog.statusLine(), "remove memorycard and insert it again");
    advance_fake_clock(10);
    plain_output("\n");
    QVERIFY(!pollsUntilShown(dialog, ""));
    QCOMPARE(dialog.statusLine(), "remove memorycard and insert it again");
  }

  void linesAreCutAt255Characters() {
    FakeClockScope clock;
    CDlgProgress dialog;
    const std::string text(300, 'x');
    status_message("%s", text.c_str());
    QCOMPARE(dialog.statusLine(), QString(255, 'x'));
    advance_fake_clock(kProgressShowMs);
    error_message("%s", text.c_str());
    for (uint32_t poll = 0; poll <= kClockGateMaxStride; ++poll) polledEsc();
    QCOMPARE(dialog.errorLine(), "ERROR: " + QString(248, 'x'));
  }

  void cancelMakesEveryLaterPollReportEsc_data() {
    QTest::addColumn<bool>("byEsc");
    QTest::newRow("Cancel button") << false;
    QTest::newRow("Esc") << true;
  }
  void cancelMakesEveryLaterPollReportEsc() {
    QFETCH(bool, byEsc);
    CDlgProgress dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Other keys are never reported, and Enter leaves the window open.
    QTest::keyClick(&dialog, Qt::Key_A);
    QTest::keyClick(&dialog, Qt::Key_Return);
    QTest::keyClick(&dialog, Qt::Key_Y);
    QVERIFY(!polledEsc());
    QVERIFY(!keys_exhausted());
    QVERIFY(dialog.isVisible());
    if (byEsc)
      QTest::keyClick(&dialog, Qt::Key_Escape);
    else
      QTest::mouseClick(control<QPushButton>(&dialog, 2), Qt::LeftButton);
    for (int poll = 0; poll < 3; ++poll) QVERIFY(polledEsc());
    // Nothing but ESC can come now: a question for another key ends.
    QVERIFY(keys_exhausted());
    QCOMPARE(wait_for_key("YN", 'N'), int('N'));
    QVERIFY(dialog.isVisible());
  }

  // The bar and the text beside it as a reading through the logger
  // emulator's engine feeds them: busy through the start-up and the focus
  // search, then its range is the sectors to read and its value follows
  // them to the end.
  void theBarFollowsAReadingThroughTheLogger() {
    FakeClockScope clock;
    reset_logger_link();
    LoggerPeer peer(400);
    std::string error;
    {
      auto sink = cardwriter::ImageFileSink::open("/proc/self/fd/" + std::to_string(peer.logger.card.fd), &error);
      QVERIFY2(sink, error.c_str());
      cardwriter::CardPlan plan;
      plan.sectors = 400;
      QVERIFY2(cardwriter::prepare_card(*sink, plan, &error), error.c_str());
      cardwriter::CardWriter writer(*sink);
      QVERIFY(writer.open());
      for (int i = 0; i < 300; ++i) QVERIFY(writer.append_data(std::string(300, 'p')));
      QVERIFY(writer.finish());
      // The sectors from F to the newest one, which a reading takes apart.
      expectedTotal = int(writer.newest_sector() - writer.first_data() + 1);
    }
    // Each answer takes the logger 50 ms, about what a real one needs.
    peer.answer_hook = [](uint64_t, SimAnswer&, SimAnswer& reply) { reply.delay_us = 50000; };
    TempDir dir;
    CDlgProgress dialog;
    dialog.show();
    QProgressBar* bar = dialog.findChild<QProgressBar*>("progressBar");
    QList<int> maxima, values;
    QStringList estimates;
    connect(bar, &QProgressBar::valueChanged, [&](int value) {
      maxima << bar->maximum();
      values << value;
      estimates << dialog.estimateLine();
    });
    QCOMPARE(call_entry_as_front_end(harvest_main,
                                     {"driver=****CARDHOST", "prompt=0", "recordoutput=" + dir.file("records.dat")}),
             0);
    showProgressNow();
    reset_logger_link();

    QVERIFY2(values.size() > 10, qPrintable(QStringLiteral("%1 values, total %2, last %3")
                                                .arg(values.size())
                                                .arg(expectedTotal)
                                                .arg(values.isEmpty() ? -1 : values.back())));
    for (int m : maxima) QCOMPARE(m, expectedTotal);
    for (qsizetype i = 1; i < values.size(); ++i) QVERIFY(values[i] >= values[i - 1]);
    QCOMPARE(values.back(), expectedTotal);
    QCOMPARE(bar->maximum(), expectedTotal);
    QCOMPARE(bar->value(), expectedTotal);
    // The rate soon, the time left after two seconds.
    QVERIFY2(estimates.back().contains(" sectors/s"), qPrintable(estimates.back()));
    QVERIFY2(estimates.back().contains(" left \u00b7 "), qPrintable(estimates.back()));
    QVERIFY2(estimates.front().isEmpty() || !estimates.front().contains(" left"), qPrintable(estimates.front()));
  }

  // An operation's total that is not known any more (a phase without
  // one) makes the bar busy again; the lines widen and heighten the
  // window instead of being cut.
  void theWindowGrowsToFitItsLines() {
    FakeClockScope clock;
    CDlgProgress dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QSize first = dialog.size();
    const int cancelAt = dialog.findChild<QPushButton*>("cancelButton")->mapTo(&dialog, QPoint()).x();
    QLabel* status = dialog.findChild<QLabel*>("statusLabel");
    QLabel* error = dialog.findChild<QLabel*>("errorLabel");
    status_message("record #%08lu (%lu bytes) and some more words to make it long", 306ul, 80560000ul);
    advance_fake_clock(10);
    error_message("reading record sector %lu and a long explanation of what went wrong at that place %s", 4242ul,
                  std::string(120, 'w').c_str());
    showProgressNow();
    QVERIFY(status->height() >= status->heightForWidth(status->width()));
    QVERIFY(error->height() >= error->heightForWidth(error->width()));
    QVERIFY(dialog.height() > first.height());

    QProgressBar* bar = dialog.findChild<QProgressBar*>("progressBar");
    report_progress(5, 10, ProgressUnit::sectors);
    showProgressNow();
    QCOMPARE(bar->maximum(), 10);
    QCOMPARE(bar->value(), 5);
    // The widest estimate: the window keeps its width, Cancel its place.
    for (int i = 0; i < 40; ++i) {
      advance_fake_clock(500);
      report_progress(6 + i, 10000000, ProgressUnit::sectors);
      showProgressNow();
    }
    QVERIFY2(dialog.estimateLine().contains(" h "), qPrintable(dialog.estimateLine()));
    QCOMPARE(dialog.width(), first.width());
    QCOMPARE(dialog.findChild<QPushButton*>("cancelButton")->mapTo(&dialog, QPoint()).x(), cancelAt);
    advance_fake_clock(10);
    report_progress(0, 0, ProgressUnit::sectors);
    showProgressNow();
    QCOMPARE(bar->maximum(), 0);
    QCOMPARE(dialog.estimateLine(), QString());
  }

  void withoutAProgressWindowNothingHappens() {
    {
      CDlgProgress dialog;
      dialog.reject();
      QVERIFY(polledEsc());
    }
    QVERIFY(CDlgProgress::current() == nullptr);
    status_message("nobody sees this");
    error_message("nor this");
    status_clear(0);
    QVERIFY(!polledEsc());
  }
};

QX_QT_TEST_MAIN(ProgressTest)
#include "progress_test.moc"
