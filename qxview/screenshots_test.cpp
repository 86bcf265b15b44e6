// Pictures of the viewer for the documentation, as the offscreen platform
// draws them: qxview-<tab>.png beside this program (docs/ holds copies), on
// a record file made by harvest from a generated card.
#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QObject>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <cmath>
#include <cstdio>
#include <fstream>

#include "qxview/go_to_dialog.h"
#include "qxview/main_window.h"
#include "qxview/plot_panel.h"
#include "qxview/plot_widget.h"
#include "qxview/record_fixture_testing.h"
#include "repository/qt_test_main.h"
#include "tests/support/temp_dir.h"
#include "ui_main_window.h"

namespace {

// Renders the window through grab(), not from a screen. An older picture of that name is replaced,
// and false comes back when the file cannot be written.
bool save(QWidget* window, const char* name) {
  const QString path = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("qxview-%1.png").arg(name));
  return window->grab().save(path);
}

}  // namespace

class ScreenshotsTest : public QObject {
  Q_OBJECT
 private slots:
  // One window goes through the tabs in turn, so a step moved or dropped can change the pictures
  // after it.
  void tabs() {
    TempDir dir;
    const RecordFixture fixture = make_record_fixture(dir.path(), "reading.dat", 400);
    QVERIFY2(!fixture.path.empty(), fixture.error.c_str());
    CMainWindow window;
    window.resize(900, 560);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy ready(&window, &CMainWindow::documentReady);
    QVERIFY(window.openFile(QString::fromStdString(fixture.path)));
    // wait() counts only signals that arrive while its event loop runs, so it has to follow the
    // call that starts the work.
    QVERIFY(ready.wait(20000));
    Ui::CMainWindow* ui = window.form();

    ui->tabWidget->setCurrentIndex(0);
    QVERIFY(save(&window, "overview"));
    ui->tabWidget->setCurrentIndex(1);
    ui->recordsView->setCurrentIndex(ui->recordsView->model()->index(6, 0));
    QVERIFY(save(&window, "records"));
    // A search in the records: the hit marked in the hex and the text.
    ui->searchEdit->setText(QStringLiteral("ERR"));
    ui->ignoreCaseBox->setChecked(true);
    QSignalSpy searched(&window, &CMainWindow::searchFinished);
    window.startSearch();
    QVERIFY(searched.wait(20000));
    // The count and the first hit arrive by separate signals in either order, and searchFinished
    // tells only of the count. The label reads "hit 1 of" once both are in, so it is polled.
    QTRY_VERIFY(ui->hitCountLabel->text().startsWith(QStringLiteral("hit 1 of")));
    QVERIFY(save(&window, "search"));
    CGoToDialog goTo(&window);
    goTo.setLimits(1000, 800, 1 << 20);
    goTo.findChild<QLineEdit*>(QStringLiteral("numberEdit"))->setText(QStringLiteral("0x2A"));
    goTo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&goTo));
    QVERIFY(save(&goTo, "goto"));
    goTo.close();
    ui->tabWidget->setCurrentIndex(2);
    ui->streamView->scrollTo(ui->streamView->model()->index(395, 0), QAbstractItemView::PositionAtTop);
    QVERIFY(save(&window, "stream"));
    CPlotPanel* panel = ui->plotPanel;
    QSignalSpy read(panel, &CPlotPanel::readFinished);
    FieldChoice temperature;
    temperature.column = 3;
    panel->addField(temperature);
    QVERIFY(read.wait(20000));
    FieldChoice pressure;
    pressure.kind = FieldChoice::Pattern;
    // Takes the whole number after a line's last comma: "a,b,12" gives 12 through group 1, while
    // "a,b,12.5" does not match.
    pressure.pattern = QStringLiteral(",(\\d+)$");
    pressure.group = 1;
    panel->addField(pressure, true);
    QVERIFY(read.wait(20000));
    ui->tabWidget->setCurrentIndex(3);
    panel->plot()->setView(100, 500);
    QVERIFY(save(&window, "plot"));
  }

  // The plot over a time column: an instrument's lines from 22:00 past
  // midnight, a temperature on the left axis and the pressure on the right,
  // the mouse on a point.
  void timePlot() {
    TempDir dir;
    const std::string path = dir.file("readings.txt");
    {
      // The inner block closes the stream, so all lines are flushed to disk before the window
      // opens the file.
      std::ofstream out(path, std::ios::binary);
      out << "time,temperature,pressure\r\n";
      for (int i = 0; i < 4 * 3600; ++i) {
        // One line a second for four hours, 14400 in all. The remainder wraps the clock at
        // midnight: i = 7200 gives 79200 + 7200 = 86400, hence 0 and 00:00:00; the last line is
        // 01:59:59.
        const int s = (22 * 3600 + i) % 86400;
        char line[80];
        // A slow wave of 2 around 21, with a jitter of 0 to 0.099 computed from i rather than
        // drawn at random, so every run writes the same file. The pressure falls by 0.1 a line,
        // from 101325.0 to 99885.1.
        std::snprintf(line, sizeof line, "%02d:%02d:%02d.000,%.2f,%.1f\r\n", s / 3600, s / 60 % 60, s % 60,
                      21 + 2 * std::sin(i / 900.0) + (i * 7919 % 100) / 1000.0, 101325 - i / 10.0);
        out << line;
      }
    }
    CMainWindow window;
    window.resize(900, 560);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy ready(&window, &CMainWindow::documentReady);
    QVERIFY(window.openFile(QString::fromStdString(path)));
    QVERIFY(ready.wait(20000));
    CPlotPanel* panel = window.form()->plotPanel;
    QSignalSpy read(panel, &CPlotPanel::readFinished);
    FieldChoice column;
    // Columns count from 1: here 1 is the time, 2 the temperature and 3 the pressure.
    column.column = 1;
    panel->setTimeAxis(column, TimeFormat::timeOfDay);
    QVERIFY(read.wait(20000));
    column.column = 2;
    panel->addField(column);
    QVERIFY(read.wait(20000));
    column.column = 3;
    panel->addField(column, true);
    QVERIFY(read.wait(20000));
    // The tab is brought to the front before the plot is measured, because a page not yet shown
    // may lack its final size and the mouse position is computed from it.
    window.form()->tabWidget->setCurrentIndex(3);
    CPlotWidget* plot = panel->plot();
    const QRect curves = plot->curveArea(plot->rect());
    QTest::mouseMove(plot, QPoint(curves.left() + curves.width() * 2 / 3, curves.center().y()));
    QVERIFY(save(&window, "plot-time"));
  }
};

QX_QT_TEST_MAIN(ScreenshotsTest)
#include "screenshots_test.moc"
