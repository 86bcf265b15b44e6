// Pictures of the viewer for the documentation, as the offscreen platform
// draws them: qxview-<tab>.png beside this program (docs/ holds copies), on
// a record file made by harvest from a generated card.
#include <QCoreApplication>
#include <QDir>
#include <QObject>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>

#include "qxview/main_window.h"
#include "qxview/plot_panel.h"
#include "qxview/plot_widget.h"
#include "qxview/record_fixture_testing.h"
#include "repository/qt_test_main.h"
#include "tests/support/temp_dir.h"
#include "ui_main_window.h"

namespace {

bool save(QWidget* window, const char* name) {
  const QString path = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("qxview-%1.png").arg(name));
  return window->grab().save(path);
}

}  // namespace

class ScreenshotsTest : public QObject {
  Q_OBJECT
 private slots:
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
    QVERIFY(ready.wait(20000));
    Ui::CMainWindow* ui = window.form();

    ui->tabWidget->setCurrentIndex(0);
    QVERIFY(save(&window, "overview"));
    ui->tabWidget->setCurrentIndex(1);
    ui->recordsView->setCurrentIndex(ui->recordsView->model()->index(6, 0));
    QVERIFY(save(&window, "records"));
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
    pressure.pattern = QStringLiteral(",(\\d+)$");
    pressure.group = 1;
    panel->addField(pressure, true);
    QVERIFY(read.wait(20000));
    ui->tabWidget->setCurrentIndex(3);
    panel->plot()->setView(100, 500);
    QVERIFY(save(&window, "plot"));
  }
};

QX_QT_TEST_MAIN(ScreenshotsTest)
#include "screenshots_test.moc"
