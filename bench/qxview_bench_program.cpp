// The viewer's timings on one record file (bench/qxview_bench.sh), on the
// platform QT_QPA_PLATFORM names (offscreen in the script):
//   first rows       from openFile() to the first rows in the records table;
//   index+overview   from openFile() until the overview is complete;
//   lines            until the stream's lines are indexed as well;
//   scroll           the longest and the median time the window is busy
//                    with one step of scrolling the table (a tenth of a page
//                    to a random place) and repainting it, and with a resize;
//   search           a text that is not in the file, over all records;
//   select all       the paint of the records table after Select All;
//   export           every record and every line as CSV (into files beside
//                    the record file, removed after), with the longest time
//                    the window is busy meanwhile and its own memory at
//                    most;
//   add field        columns 2 and 3 read from every line, and the bytes a
//                    point of each takes;
//   plot             the longest and the median redraw of both fields while
//                    zooming and panning, over line numbers and over the
//                    time in column 1;
//   memory           the peak resident size against 64 MiB + 16 B a record.
#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

#include "qxview/main_window.h"
#include "qxview/plot_panel.h"
#include "qxview/plot_widget.h"
#include "qxview/record_document.h"
#include "qxview/row_view.h"
#include "qxview/viewer_settings.h"
#include "ui_main_window.h"

namespace {

// The resident memory of this process in MiB: its own (heap, stacks) and
// the pages of mapped files, which the kernel may drop at any time.
void residentMemory(const char* when) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return;
  long anon = 0, file = 0;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("RssAnon:")) anon = line.mid(8).trimmed().split(' ').first().toLong();
    if (line.startsWith("RssFile:")) file = line.mid(8).trimmed().split(' ').first().toLong();
  }
  std::printf("memory %-9s own %ld MiB, mapped file pages %ld MiB\n", when, anon / 1024, file / 1024);
}

// This process's own resident memory (heap, stacks) in KiB.
long ownMemory() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("RssAnon:")) return line.mid(8).trimmed().split(' ').first().toLong();
  return 0;
}

double ms(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: qx-view-bench RECORDFILE\n");
    return 2;
  }
  CMainWindow window;
  window.resize(1200, 800);
  window.show();
  app.processEvents();  // the window's first layout and paint, before the file
  CRowView* table = window.form()->recordsView;

  QElapsedTimer clock;
  clock.start();
  if (!window.openFile(QString::fromLocal8Bit(argv[1]))) return 1;
  double first = -1, overview = -1, longest = 0;
  while (!window.document()->ready()) {
    QElapsedTimer turn;
    turn.start();
    app.processEvents(QEventLoop::AllEvents, 5);
    longest = std::max(longest, ms(turn));
    if (first < 0 && table->model()->rowCount() > 0) {
      table->viewport()->repaint();
      first = ms(clock);
    }
    if (overview < 0 && window.document()->overviewReady()) overview = ms(clock);
  }
  QElapsedTimer turn;
  turn.start();
  app.processEvents();
  longest = std::max(longest, ms(turn));
  const double lines = ms(clock);
  residentMemory("indexed");
  const uint64_t records = window.document()->index().count();
  std::printf("records          %llu\n", static_cast<unsigned long long>(records));
  std::printf("first rows       %.0f ms (target 500)\n", first);
  std::printf("index+overview   %.0f ms (target 2000)\n", overview);
  std::printf("lines            %.0f ms\n", lines);
  std::printf("while loading    the window busy at most %.1f ms at a time (target 20)\n", longest);

  // Scrolling: jumps to random places and small steps, each repainted.
  std::mt19937 random(1);
  QScrollBar* bar = table->verticalScrollBar();
  std::vector<double> steps;
  for (int i = 0; i < 400; ++i) {
    QElapsedTimer t;
    t.start();
    const int to = i % 2 ? bar->value() + bar->pageStep() / 10 : int(random() % unsigned(std::max(1, bar->maximum())));
    bar->setValue(to);
    table->viewport()->repaint();
    app.processEvents();
    steps.push_back(ms(t));
  }
  std::vector<double> resizes;
  for (int i = 0; i < 40; ++i) {
    QElapsedTimer t;
    t.start();
    window.resize(900 + (i % 2) * 300, 600 + (i % 3) * 100);
    app.processEvents();
    window.repaint();
    resizes.push_back(ms(t));
  }
  std::printf("scroll step      longest %.1f ms, median %.1f ms (target 20)\n",
              *std::max_element(steps.begin(), steps.end()), median(steps));
  std::printf("resize           longest %.1f ms, median %.1f ms (target 20)\n",
              *std::max_element(resizes.begin(), resizes.end()), median(resizes));

  // Search: a text that is nowhere, so every record is read.
  {
    Ui::CMainWindow* ui = window.form();
    ui->searchModeBox->setCurrentIndex(0);
    ui->searchScopeBox->setCurrentIndex(0);
    ui->searchEdit->setText(QStringLiteral("no such text anywhere"));
    QEventLoop loop;
    QObject::connect(&window, &CMainWindow::searchFinished, &loop, &QEventLoop::quit);
    QElapsedTimer t;
    t.start();
    window.startSearch();
    loop.exec();
    std::printf("search records   %.0f ms (target 1500)\n", ms(t));
    ui->searchScopeBox->setCurrentIndex(1);
    t.restart();
    window.startSearch();
    loop.exec();
    std::printf("search stream    %.0f ms (target 1500)\n", ms(t));
  }

  // The exports of every record and every line, in the background while
  // the window keeps taking its events.
  {
    long ownPeak = 0;
    const auto exportAll = [&](const char* what, const std::function<bool(const QString&)>& start) {
      const QString out = QString::fromLocal8Bit(argv[1]) + QStringLiteral(".bench.csv");
      bool finished = false, ok = false;
      const QMetaObject::Connection connection =
          QObject::connect(&window, &CMainWindow::exportFinished, [&](bool done, const QString& error) {
            finished = true;
            ok = done;
            if (!done) std::fprintf(stderr, "export: %s\n", qPrintable(error));
          });
      QElapsedTimer t;
      t.start();
      double busiest = 0;
      QElapsedTimer call;
      call.start();
      if (!start(out)) return false;
      busiest = ms(call);
      while (!finished) {
        QElapsedTimer step;
        step.start();
        app.processEvents(QEventLoop::AllEvents, 5);
        busiest = std::max(busiest, ms(step));
        ownPeak = std::max(ownPeak, ownMemory());
      }
      QObject::disconnect(connection);
      const double took = ms(t);
      std::printf("export %-9s %.0f ms, %.0f MB; the window busy at most %.1f ms at a time (target 100)\n", what, took,
                  double(QFile(out).size()) / 1e6, busiest);
      QFile::remove(out);
      return ok;
    };
    window.form()->recordsView->selectAll();
    {
      QElapsedTimer t;
      t.start();
      app.processEvents();
      std::printf("select all       %.1f ms to draw the table (target 20)\n", ms(t));
    }
    if (!exportAll("records", [&](const QString& out) { return window.exportRecords(out); })) return 1;
    if (!exportAll("lines", [&](const QString& out) { return window.exportLines(out); })) return 1;
    window.form()->recordsView->clearSelection();
    std::printf("export memory    own at most %ld MiB while exporting\n", ownPeak / 1024);
  }

  // Two fields read from every line (columns 2 and 3: on the realistic
  // card a temperature and a pressure in every line), in the background;
  // their points' memory; then redraws while zooming and panning, over
  // line numbers and over the time of column 1.
  {
    CPlotPanel* panel = window.form()->plotPanel;
    QEventLoop loop;
    bool ok = false;
    QObject::connect(panel, &CPlotPanel::readFinished, &loop, [&](bool done, const QString& error) {
      ok = done;
      if (!done) std::fprintf(stderr, "plot: %s\n", qPrintable(error));
      loop.quit();
    });
    for (unsigned column : {2u, 3u}) {
      FieldChoice choice;
      choice.column = column;
      QElapsedTimer t;
      t.start();
      panel->addField(choice);
      loop.exec();
      if (!ok) return 1;
      const CPlotWidget::Field& field = panel->plot()->fields().back();
      std::printf("add field        column %u: %.0f ms for all lines, %zu points, %.2f bytes a point (target 8)\n",
                  column, ms(t), field.series.size(),
                  field.series.empty() ? 0.0 : double(field.series.bytes()) / double(field.series.size()));
    }
    residentMemory("plotted");
    CPlotWidget* plot = panel->plot();
    const auto redraws = [&](const char* what) {
      // The widget as the window shows it, drawn into an image.
      QImage image(QSize(1200, 600), QImage::Format_ARGB32_Premultiplied);
      plot->resize(image.size());
      size_t points = 0;
      for (const CPlotWidget::Field& f : plot->fields()) points += f.series.size();
      plot->showAll();
      const double full = plot->viewHigh() - plot->viewLow();
      const double center = plot->viewLow() + full * 0.37;
      std::vector<double> times;
      for (int i = 0; i < 90; ++i) {
        if (i < 30) {
          plot->zoom(0.7, center);
        } else if (i < 60) {
          plot->pan((plot->viewHigh() - plot->viewLow()) / 7 * (i % 2 ? -1 : 1.5));
        } else {
          plot->zoom(1.43, center);
        }
        QElapsedTimer t;
        t.start();
        QPainter painter(&image);
        plot->paintPlot(painter, image.rect());
        painter.end();
        times.push_back(ms(t));
      }
      plot->showAll();
      QElapsedTimer t;
      t.start();
      QPainter painter(&image);
      plot->paintPlot(painter, image.rect());
      painter.end();
      std::printf("plot %-11s %zu points: all %.1f ms; zoom/pan longest %.1f ms, median %.1f ms (target 30)\n", what,
                  points, ms(t), *std::max_element(times.begin(), times.end()), median(times));
    };
    redraws("lines");
    FieldChoice time;
    time.column = 1;
    QElapsedTimer t;
    t.start();
    panel->setTimeAxis(time, TimeFormat::timeOfDay);
    loop.exec();
    if (!ok) return 1;
    std::printf("time axis        %.0f ms for all lines\n", ms(t));
    redraws("time");
    residentMemory("time axis");
  }

  residentMemory("at end");
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const double peak = double(usage.ru_maxrss) / 1024;
  std::printf("peak resident    %.0f MiB, mapped file pages included (target for its own memory %.0f MiB)\n", peak,
              64 + 16.0 * double(records) / (1 << 20));
  return 0;
}
