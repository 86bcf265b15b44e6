// The progress window as the operations' user-message port: its heading,
// the lines it shows and logs, and Cancel.
#include <QLabel>
#include <QObject>
#include <QPushButton>
#include <QTest>
#include <string>

#include "qxpanel/dialog_testing.h"
#include "qxpanel/dlgprogress.h"
#include "qxpanel/progress_port.h"
#include "qxpanel/settings.h"
#include "qxpanel/settings_testing.h"
#include "repository/qt_test_main.h"
#include "runtime/clock_fake.h"
#include "runtime/clock_gate.h"
#include "runtime/log.h"
#include "runtime/operation.h"
#include "runtime/user_port.h"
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
    QCOMPARE(control<QPushButton>(&dialog, 2)->text(), "Cancel");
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
      QCOMPARE(dialog.statusLine(), "ERROR: read error at sector 17");
      advance_fake_clock(10);
      set_quiet(true);
      error_message("expected while probing");
      set_quiet(false);
      QCOMPARE(dialog.statusLine(), "ERROR: read error at sector 17");
    }
    log = read_file(dir.file("op.log"));
    QVERIFY2(log.find(" ERROR: read error at sector 17\n") != std::string::npos, log.c_str());
    QVERIFY2(log.find("probing") == std::string::npos, log.c_str());
  }

  // The port reads the clock through a gate (runtime/clock_gate.h): a
  // pump that falls due may wait for up to one gate stride of calls.
  void theNewestLineShowsAtMostEvery10ms() {
    FakeClockScope clock;
    CDlgProgress dialog;
    dialog.show();
    status_message("record #%08lu (%lu bytes)", 1ul, 10ul);
    QCOMPARE(dialog.statusLine(), "record #00000001 (10 bytes)");
    status_message("record #%08lu (%lu bytes)", 2ul, 20ul);
    status_message("record #%08lu (%lu bytes)", 3ul, 30ul);
    QVERIFY(!pollsUntilShown(dialog, "record #00000003 (30 bytes)"));
    advance_fake_clock(9);
    QVERIFY(!pollsUntilShown(dialog, "record #00000003 (30 bytes)"));
    QCOMPARE(dialog.statusLine(), "record #00000001 (10 bytes)");
    advance_fake_clock(1);
    QVERIFY(pollsUntilShown(dialog, "record #00000003 (30 bytes)"));
    advance_fake_clock(10);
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
    advance_fake_clock(10);
    error_message("%s", text.c_str());
    QVERIFY(pollsUntilShown(dialog, "ERROR: " + QString(248, 'x')));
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
