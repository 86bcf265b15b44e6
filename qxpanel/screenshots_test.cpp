// Pictures of the front end's windows for the documentation, as the
// offscreen platform draws them: qxpanel-<name>.png beside this program
// (docs/ holds copies). The progress window is taken during a reading.
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QTest>
#include <QTimer>
#include <memory>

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
#include "qxpanel/operations.h"
#include "qxpanel/progress_port.h"
#include "qxpanel/qxpaneldlg.h"
#include "qxpanel/save_file_dialog_fake.h"
#include "qxpanel/settings.h"
#include "qxpanel/settings_testing.h"
#include "repository/KorMessageBox/KorMessageBoxFlags.h"
#include "repository/qt_test_main.h"
#include "runtime/options.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

bool save(QWidget* window, const char* name) {
  window->show();
  if (!QTest::qWaitForWindowExposed(window)) return false;
  const QString path =
      QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("qxpanel-%1.png").arg(name));
  return window->grab().save(path);
}

}  // namespace

class ScreenshotsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    installProgressPort();
    set_host_option_set(OptionSet::all);
  }
  void init() { freshSettings(); }

  void dialogs() {
    KorDrivers drivers;
    QVERIFY2(drivers.install("pellix97", 2), drivers.error().c_str());
    CQXPANELDlg mainWindow;
    QVERIFY(save(&mainWindow, "main"));
    {
      CDlgParamsGeneral general(&mainWindow);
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

  void progressDuringAReading() {
    TempDir work;
    const std::string card = work.file("card.img");
    ProgramRun generate;
    generate.args = {program_path("qx-cardgen"), "random", card, "--sectors", "8000", "--seed", "3"};
    generate.stdin_null = true;
    QCOMPARE(run_program(generate).exit_code, 0);
    KorDrivers drivers;
    QVERIFY2(drivers.install("pellix97", 2, {"--card", "1=" + card}), drivers.error().c_str());
    writeSetting(Settings::Review, 0);
    writeSetting(Settings::UseLogger, 0);
    writeSetting(Settings::PCMCIASocket, 1);
    FakeSaveFileDialog files;
    files.answers = {QString::fromStdString(work.file("rec.dat"))};

    // Taken once the reading reports its records.
    bool saved = false;
    QTimer watch;
    connect(&watch, &QTimer::timeout, [&] {
      CDlgProgress* progress = CDlgProgress::current();
      if (!progress || !progress->statusLine().startsWith("record #")) return;
      watch.stop();
      saved = save(progress, "progress");
    });
    watch.start(1);
    QStringList said;
    answerModals({pressButton(nsKORRepository::IDOK, &said)});
    QWidget mainWindow;
    harvestOperation(&mainWindow);
    QVERIFY(saved);
    QCOMPARE(said, QStringList({"Card successfully read"}));
  }
};

QX_QT_TEST_MAIN(ScreenshotsTest)
#include "screenshots_test.moc"
