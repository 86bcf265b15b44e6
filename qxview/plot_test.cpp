// The plot: decimation keeps every column's extremes, the view stays within
// the data, and the exports draw what is in view.
#include <QFile>
#include <QImage>
#include <QObject>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>

#include "qxview/plot_decimation.h"
#include "qxview/plot_widget.h"
#include "repository/qt_test_main.h"

namespace {

PlotSeries series(std::vector<uint32_t> x, std::vector<double> y) { return PlotSeries{std::move(x), std::move(y)}; }

}  // namespace

class PlotTest : public QObject {
  Q_OBJECT
 private slots:
  void decimationKeepsEachColumnsExtremesAndOrder() {
    // Lines 0..9 on 2 columns: 0-4 and 5-9; line 7 is missing (skipped).
    const PlotSeries s = series({0, 1, 2, 3, 4, 5, 6, 8, 9}, {5, -3, 9, 1, 2, 4, 4, 8, 0});
    std::vector<PlotColumn> columns;
    QCOMPARE(decimate(s, 0, 10, 2, &columns), size_t(9));
    QCOMPARE(columns.size(), size_t(2));
    QCOMPARE(columns[0].min, -3.0);
    QCOMPARE(columns[0].max, 9.0);
    QCOMPARE(columns[0].first, 5.0);
    QCOMPARE(columns[0].last, 2.0);
    QCOMPARE(columns[1].min, 0.0);
    QCOMPARE(columns[1].max, 8.0);
    QCOMPARE(columns[1].first, 4.0);
    QCOMPARE(columns[1].last, 0.0);
  }

  void decimationTakesOnlyTheRangeInView_data() {
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<int>("points");
    QTest::addColumn<double>("max");
    QTest::newRow("all") << 0.0 << 10.0 << 9 << 9.0;
    QTest::newRow("high end exclusive") << 0.0 << 2.0 << 2 << 5.0;
    QTest::newRow("fraction rounds up") << 1.5 << 4.0 << 2 << 9.0;
    QTest::newRow("inside a gap") << 7.0 << 8.0 << 0 << 0.0;
    QTest::newRow("before the data") << -100.0 << -1.0 << 0 << 0.0;
    QTest::newRow("past the data") << 50.0 << 60.0 << 0 << 0.0;
    QTest::newRow("empty range") << 5.0 << 5.0 << 0 << 0.0;
  }
  void decimationTakesOnlyTheRangeInView() {
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(int, points);
    QFETCH(double, max);
    const PlotSeries s = series({0, 1, 2, 3, 4, 5, 6, 8, 9}, {5, -3, 9, 1, 2, 4, 4, 8, 0});
    std::vector<PlotColumn> columns;
    QCOMPARE(decimate(s, low, high, 3, &columns), size_t(points));
    double l = 0, h = 0;
    QCOMPARE(column_range(columns, &l, &h), points > 0);
    if (points > 0) QCOMPARE(h, max);
  }

  void moreColumnsThanPointsLeavesColumnsUnused() {
    const PlotSeries s = series({0, 1}, {1, 2});
    std::vector<PlotColumn> columns;
    decimate(s, 0, 2, 100, &columns);
    int used = 0;
    for (const PlotColumn& c : columns) used += c.used;
    QCOMPARE(used, 2);
    QVERIFY(columns[0].used);
    QVERIFY(columns[50].used);
  }

  void viewStaysWithinTheData() {
    CPlotWidget plot;
    plot.resize(400, 300);
    plot.addField(QStringLiteral("a"), series({10, 20, 30, 1000}, {1, 2, 3, 4}));
    QCOMPARE(plot.viewLow(), 10.0);
    QCOMPARE(plot.viewHigh(), 1001.0);
    plot.zoom(0.1, 500);
    QVERIFY(plot.viewHigh() - plot.viewLow() < 100.1);
    QVERIFY(plot.viewLow() > 400 && plot.viewHigh() < 600);
    plot.pan(-10000);  // stops at the first line
    QCOMPARE(plot.viewLow(), 10.0);
    plot.pan(10000);  // and at the last
    QCOMPARE(plot.viewHigh(), 1001.0);
    plot.zoom(1e-9, 500);  // never narrower than one line
    QCOMPARE(plot.viewHigh() - plot.viewLow(), 1.0);
    plot.zoom(1e9, 500);  // never wider than everything
    QCOMPARE(plot.viewLow(), 10.0);
    QCOMPARE(plot.viewHigh(), 1001.0);
  }

  void exportsDrawTheFields() {
    CPlotWidget plot;
    plot.resize(640, 400);
    std::vector<uint32_t> x;
    std::vector<double> y;
    for (uint32_t i = 0; i < 100000; ++i) {
      x.push_back(i);
      y.push_back(std::sin(i / 1000.0));
    }
    plot.addField(QStringLiteral("sine"), series(x, y));
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("plot.png"));
    const QString svg = dir.filePath(QStringLiteral("plot.svg"));
    QVERIFY(plot.savePng(png));
    QVERIFY(plot.saveSvg(svg));
    const QImage image(png);
    QVERIFY(!image.isNull());
    // The field's colour is on the picture.
    const QRgb field = QColor(0x1f, 0x77, 0xb4).rgb();
    int coloured = 0;
    for (int py = 0; py < image.height(); ++py)
      for (int px = 0; px < image.width(); ++px) coloured += (image.pixel(px, py) & 0xFFFFFF) == (field & 0xFFFFFF);
    QVERIFY2(coloured > 500, qPrintable(QString::number(coloured)));
    QFile file(svg);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QVERIFY(text.contains("<svg"));
    QVERIFY(text.contains("sine"));
    QVERIFY(text.contains("polyline"));
  }
};

QX_QT_TEST_MAIN(PlotTest)
#include "plot_test.moc"
