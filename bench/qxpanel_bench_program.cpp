// The front end's Harvest operation on a card image, timed: qxpanel's own
// runner (progress window, user-message port, result box) around
// harvest_main, in-process on the offscreen platform, for
// bench/qxpanel_bench.sh.
//
//   qx-panel-bench <image> <record file> <format>
//
// The option list is the Harvest operation's, from the settings in
// XDG_CONFIG_HOME, with a last entry driver=<image> (a later entry wins), so
// the card is read from the image file as `harvest driver=<image>` reads
// it. Prints one line:
//
//   <seconds> <repaints of the progress window per second> <longest ms without events>
//
// from the start of the operation to its result box; the last figure is
// the longest time in which the thread took no events, the bound of how
// long a click on Cancel waits. Exit status 1 when the reading failed.
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QTimer>
#include <cstdio>

#include "harvest/harvest_main.h"
#include "qxpanel/dlgprogress.h"
#include "qxpanel/operation_options.h"
#include "qxpanel/operations.h"
#include "qxpanel/progress_port.h"
#include "qxpanel/qxpaneldlg.h"
#include "qxpanel/settings.h"
#include "repository/ControlId.h"
#include "repository/KorMessageBox/KorMessageBoxFlags.h"
#include "repository/TempFileName.h"
#include "runtime/options.h"

namespace {

// Counts the paint events of the progress window and its controls.
class PaintCounter : public QObject {
 public:
  int paints = 0;
  bool eventFilter(QObject* watched, QEvent* event) override {
    CDlgProgress* progress = CDlgProgress::current();
    if (event->type() == QEvent::Paint && progress && watched->isWidgetType() &&
        (watched == progress || progress->isAncestorOf(static_cast<QWidget*>(watched))))
      ++paints;
    return false;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (argc != 4) {
    std::fprintf(stderr, "usage: qx-panel-bench <image> <record file> <format>\n");
    return 2;
  }
  set_host_option_set(OptionSet::all);
  installProgressPort();
  writeSetting(Settings::Format, QString::fromLocal8Bit(argv[3]));

  CQXPANELDlg mainWindow;
  mainWindow.show();
  PaintCounter counter;
  app.installEventFilter(&counter);

  // The longest time without events while the progress window is up.
  QElapsedTimer clock;
  qint64 lastTick = -1, longestGap = 0, boxAt = -1;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] {
    const qint64 now = clock.elapsed();
    if (CDlgProgress::current()) {
      if (lastTick >= 0) longestGap = qMax(longestGap, now - lastTick);
      lastTick = now;
    }
    // The result box ends the measurement; it is answered at once.
    if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
      if (boxAt < 0) boxAt = now;
      if (QAbstractButton* ok = nsKORRepository::FindControl<QAbstractButton>(box, nsKORRepository::IDOK)) ok->click();
    }
  });
  tick.start(1);

  const QString log = nsKORRepository::MakeTempFileName();
  OptionList list = harvestOptionList({QString::fromLocal8Bit(argv[2]), {}, {}}, log);
  list.add("driver", QString::fromLocal8Bit(argv[1]));
  clock.start();
  const int result = runOperation(&mainWindow, harvest_main, list, log, QString::fromLatin1(kHarvestSucceeded),
                                  QString::fromLatin1(kHarvestFailed));
  QFile::remove(log);
  const double seconds = double(boxAt >= 0 ? boxAt : clock.elapsed()) / 1000.0;
  std::printf("%.3f %.1f %lld\n", seconds, seconds > 0 ? counter.paints / seconds : 0.0, (long long)longestGap);
  return result == 0 ? 0 : 1;
}
