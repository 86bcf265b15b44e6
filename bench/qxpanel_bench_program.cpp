// The front end's Harvest operation, timed: qxpanel's own runner (progress
// window, user-message port, result box) around harvest_main, in-process on
// the offscreen platform, for bench/qxpanel_bench.sh.
//
//   qx-panel-bench image <image> <record file> <format>
//   qx-panel-bench kor <device name> <record file> <format>
//   qx-panel-bench logger <COM port number> <record file> <format>
//
// The option list is the Harvest operation's, built from the settings in
// XDG_CONFIG_HOME as the program builds it, for the way the card is
// reached: `image` reads the image file (the list gets a last entry
// driver=<image>, and a later entry wins, so the card is read as
// `harvest driver=<image>` reads it); `kor` the PC Card driver device
// \\.\<device name>, slot 0 (UseLogger 0, PCMCIADriver, PCMCIASocket 0);
// `logger` the logger on the COM port (UseLogger 1, LgrPort COM<n>,
// LgrBaud 115200, handed to the link as the program hands them). Prints
// one line:
//
//   <seconds> <CPU seconds> <repaints of the progress window per second> <longest ms without events>
//
// from the start of the operation to its result box (the CPU time of all
// the process's threads, user and system); the last figure is the longest
// time in which the thread took no events while the progress window was
// up, the bound of how long a click on Cancel waits. Exit status 1 when
// the reading failed, 2 for a wrong command line.
#include <sys/resource.h>
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QTimer>

#include <cstdio>
#include <cstring>

#include "cardaccess/logger_link.h"
#include "harvest/harvest_main.h"
#include "qxpanel/dlgprogress.h"
#include "qxpanel/operation_options.h"
#include "qxpanel/operations.h"
#include "qxpanel/progress_paints_testing.h"
#include "qxpanel/progress_port.h"
#include "qxpanel/qxpaneldlg.h"
#include "qxpanel/settings.h"
#include "repository/ControlId.h"
#include "repository/KorMessageBox/KorMessageBoxFlags.h"
#include "repository/TempFileName.h"
#include "runtime/options.h"

namespace {

constexpr uint32_t kLoggerBaud = 115200;

// User and system time of the whole process so far, in seconds.
double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The settings that choose the way to the card; false for an unknown way.
bool chooseWay(const char* way, const QString& card) {
  if (std::strcmp(way, "image") == 0) {
    writeSetting(Settings::UseLogger, 0);
    return true;
  }
  if (std::strcmp(way, "kor") == 0) {
    writeSetting(Settings::UseLogger, 0);
    writeSetting(Settings::PCMCIADriver, card);
    writeSetting(Settings::PCMCIASocket, 0);
    return true;
  }
  if (std::strcmp(way, "logger") == 0) {
    const std::optional<uint32_t> port = loggerPortNumber(QStringLiteral("COM") + card);
    if (!port) return false;
    writeSetting(Settings::UseLogger, 1);
    writeSetting(Settings::LgrPort, QStringLiteral("COM") + card);
    writeSetting(Settings::LgrBaud, kLoggerBaud);
    logger_link_port_settings(*port, readSetting(Settings::LgrBaud));
    return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const auto usage = [] {
    std::fprintf(stderr,
                 "usage: qx-panel-bench image <image> <record file> <format>\n"
                 "       qx-panel-bench kor <device name> <record file> <format>\n"
                 "       qx-panel-bench logger <COM port number> <record file> <format>\n");
    return 2;
  };
  if (argc != 5) return usage();
  const QString card = QString::fromLocal8Bit(argv[2]);
  set_host_option_set(OptionSet::all);
  installProgressPort();
  if (!chooseWay(argv[1], card)) return usage();
  writeSetting(Settings::Format, QString::fromLocal8Bit(argv[4]));

  CQXPANELDlg mainWindow;
  mainWindow.show();
  PaintCounter counter;
  app.installEventFilter(&counter);

  // The longest time without events while the progress window is up.
  QElapsedTimer clock;
  qint64 lastTick = -1, longestGap = 0, boxAt = -1;
  double cpuAtStart = 0, cpuAtBox = -1;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] {
    const qint64 now = clock.elapsed();
    if (CDlgProgress::current()) {
      if (lastTick >= 0) longestGap = qMax(longestGap, now - lastTick);
      lastTick = now;
    }
    // The result box ends the measurement; it is answered at once.
    if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
      if (boxAt < 0) {
        boxAt = now;
        cpuAtBox = cpuSeconds();
      }
      if (auto* ok = nsKORRepository::FindControl<QAbstractButton>(box, nsKORRepository::IDOK)) ok->click();
    }
  });
  tick.start(1);

  const QString log = nsKORRepository::MakeTempFileName();
  OptionList list = harvestOptionList({QString::fromLocal8Bit(argv[3]), {}, {}}, log);
  if (std::strcmp(argv[1], "image") == 0) list.add("driver", card);
  clock.start();
  cpuAtStart = cpuSeconds();
  const int result = runOperation(&mainWindow, harvest_main, list, log, QString::fromLatin1(kHarvestSucceeded),
                                  QString::fromLatin1(kHarvestFailed));
  QFile::remove(log);
  const double seconds = double(boxAt >= 0 ? boxAt : clock.elapsed()) / 1000.0;
  const double cpu = (cpuAtBox >= 0 ? cpuAtBox : cpuSeconds()) - cpuAtStart;
  std::printf("%.3f %.3f %.1f %lld\n", seconds, cpu, seconds > 0 ? counter.paints / seconds : 0.0,
              (long long)longestGap);
  return result == 0 ? 0 : 1;
}
