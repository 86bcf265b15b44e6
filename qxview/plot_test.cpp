// The plot: the min/max levels and the compact points give the same
// extremes as a look at every point, decimation keeps every column's
// extremes and breaks the curve where it should, the axes' labels keep
// their digits, times are read and laid out with their gaps, and the
// widget's view, legend, axes, click and exports behave.
#include <QFile>
#include <QImage>
#include <QObject>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <random>

#include "qxview/plot_decimation.h"
#include "qxview/plot_levels.h"
#include "qxview/plot_series.h"
#include "qxview/plot_ticks.h"
#include "qxview/plot_widget.h"
#include "qxview/time_text.h"
#include "repository/qt_test_main.h"

namespace {

// Builds a finished series. x must be in ascending line order, as append() requires, and y at
// least as long as x, since the loop indexes both by x's length. finish() has to come last: it
// builds the levels that range() reads.
PlotSeries series(const std::vector<uint32_t>& x, const std::vector<float>& y) {
  PlotSeries s;
  for (size_t i = 0; i < x.size(); ++i) s.append(x[i], y[i]);
  s.finish();
  return s;
}

PlotXAxis lineAxis(std::vector<uint32_t> breaks = {}) {
  PlotXAxis axis;
  axis.setLines(std::move(breaks));
  return axis;
}

// Takes just the label texts, so a whole axis can be compared with one list; a tick's detail has
// to be checked separately.
QStringList labels(const std::vector<PlotTick>& ticks) {
  QStringList out;
  for (const PlotTick& t : ticks) out << t.label;
  return out;
}

// Counts exact colour matches, leaving out alpha. Edge pixels blended with the background by
// smoothing do not count, so the tests ask for a minimum number of pixels, or for none at all.
int pixelsOf(const QImage& image, const QColor& color) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += (image.pixel(x, y) & 0xFFFFFF) == (color.rgb() & 0xFFFFFF);
  return n;
}

constexpr int64_t kHour = 3600000;

}  // namespace

// QtTest runs the private slots as tests; a slot whose name ends in _data fills the table of rows
// for the test of the same name. The class has no members, so each test builds its own data and
// widgets, and none depends on the order they run in.
class PlotTest : public QObject {
  Q_OBJECT
 private slots:
  void levelsGiveTheExtremesOfAnyRange() {
    // Three levels and a ragged end; ranges that start and end anywhere.
    std::mt19937 random(7);
    // 64 * 64 * 64 is 262144, so the extra 77 values form the ragged end, which the range {262144,
    // n} covers on its own. The fixed seed gives the same values in every run, so a failure can be
    // repeated.
    std::vector<float> values(64 * 64 * 64 + 77);
    // Whole numbers from -1000000 to 1000000, which a float holds exactly, so the extremes can be
    // compared without a tolerance.
    for (float& v : values) v = float(int(random() % 2000001) - 1000000);
    PlotLevels levels;
    levels.build(values.data(), values.size());
    const size_t n = values.size();
    // Ranges chosen around multiples of 64: {63, 65} straddles one, {64, 128} begins and ends on
    // them, {4095, 4097} straddles 64 * 64, and {100, 262143} stops one short of 64 * 64 * 64.
    std::vector<std::pair<size_t, size_t>> ranges = {{0, n},       {0, 1},     {n - 1, n},  {63, 65},     {64, 128},
                                                     {4095, 4097}, {1, n - 1}, {262144, n}, {100, 262143}};
    for (int i = 0; i < 300; ++i) {
      const size_t a = random() % n, b = random() % n;
      // The end is exclusive. Adding 1 keeps the range from being empty when a equals b, and it
      // stays within n because both are below n.
      ranges.emplace_back(std::min(a, b), std::max(a, b) + 1);
    }
    for (const auto& [begin, end] : ranges) {
      float low = 0, high = 0;
      QVERIFY(levels.range(values.data(), begin, end, &low, &high));
      const auto [lo, hi] = std::minmax_element(values.begin() + ptrdiff_t(begin), values.begin() + ptrdiff_t(end));
      QCOMPARE(low, *lo);
      QCOMPARE(high, *hi);
    }
    float low, high;
    // An empty range has no extremes, so range() reports false; low and high are left unset here
    // because nothing reads them afterwards.
    QVERIFY(!levels.range(values.data(), 5, 5, &low, &high));
    // The header promises 1/8 byte a point for the levels, 0.125; the limit of 0.13 leaves a
    // little for the coarser levels on top.
    QVERIFY(double(levels.bytes()) <= double(values.size()) * 0.13);
  }

  // The limits tell which form finish() settled on. Both forms need 4 bytes a point for the values
  // and about 1/8 for the levels. Runs add 8 bytes for each run, next to nothing when a run holds
  // 999 points; a line number for every point adds 4 more, hence 8.2.
  void pointsFindTheirLinesInBothForms_data() {
    QTest::addColumn<int>("every");  // a point on every n-th line, with gaps
    QTest::addColumn<double>("maxBytes");
    QTest::newRow("a field in nearly every line") << 1 << 4.2;
    QTest::newRow("a field in every other line") << 2 << 8.2;
    QTest::newRow("a sparse field") << 37 << 8.2;
    // Twenty points make twenty runs, too few for append() to switch, as it waits for 64. finish()
    // has to do it, since 20 * 2 > 20: kept as runs they would take 12 bytes a point, as line
    // numbers 8.
    QTest::newRow("a few points") << 3 << 8.2;
  }
  void pointsFindTheirLinesInBothForms() {
    QFETCH(int, every);
    QFETCH(double, maxBytes);
    std::vector<uint32_t> lines;
    // The step of 3 marks the short row; the other rows get enough points for append() to choose
    // its form while building.
    const size_t count = every == 3 ? 20 : 200000;
    for (uint32_t line = 5; lines.size() < count; line += uint32_t(every)) {
      if (line % 1000 == 999) continue;  // a line now and then without the field
      lines.push_back(line);
    }
    PlotSeries s;
    s.reserve(lines.size());
    for (uint32_t line : lines) s.append(line, float(line % 100));
    s.finish();
    QCOMPARE(s.size(), lines.size());
    // With a point on nearly every line, full runs hold 999 points. Steps of 997 thus land on a
    // different place in each run instead of checking the same offset again and again.
    for (size_t i = 0; i < lines.size(); i += 997) QCOMPARE(s.line(i), lines[i]);
    QCOMPARE(s.line(lines.size() - 1), lines.back());
    for (uint64_t line : {uint64_t(0), uint64_t(5), uint64_t(6), uint64_t(999), uint64_t(1000), uint64_t(123457),
                          uint64_t(lines.back()), uint64_t(lines.back()) + 1, uint64_t(UINT32_MAX) + 5}) {
      const size_t expected = size_t(std::lower_bound(lines.begin(), lines.end(), line) - lines.begin());
      QCOMPARE(s.lowerBound(line), expected);
    }
    QVERIFY2(double(s.bytes()) / double(s.size()) <= maxBytes, qPrintable(QString::number(s.bytes())));
  }

  // The range 0 to 10 on 2 columns makes each column 5 lines wide. Besides min and max, each
  // column keeps its first and last value, so that the curve can be joined from one column to the
  // next in the right order.
  void decimationKeepsEachColumnsExtremesAndOrder() {
    // Lines 0..9 on 2 columns: 0-4 and 5-9; line 7 is missing (skipped).
    const PlotSeries s = series({0, 1, 2, 3, 4, 5, 6, 8, 9}, {5, -3, 9, 1, 2, 4, 4, 8, 0});
    std::vector<PlotColumn> columns;
    QCOMPARE(decimate(s, lineAxis(), 0, 10, 2, &columns), size_t(9));
    QCOMPARE(columns.size(), size_t(2));
    QCOMPARE(columns[0].min, -3.0f);
    QCOMPARE(columns[0].max, 9.0f);
    QCOMPARE(columns[0].first, 5.0f);
    QCOMPARE(columns[0].last, 2.0f);
    QCOMPARE(columns[1].min, 0.0f);
    QCOMPARE(columns[1].max, 8.0f);
    QCOMPARE(columns[1].first, 4.0f);
    QCOMPARE(columns[1].last, 0.0f);
    QVERIFY(columns[0].startsPiece);
    QVERIFY(!columns[1].startsPiece);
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
    QCOMPARE(decimate(s, lineAxis(), low, high, 3, &columns), size_t(points));
    double l = 0, h = 0;
    // column_range() reports false when no column holds a point; h is then meaningless, so the
    // largest value is compared only for rows with points.
    QCOMPARE(column_range(columns, &l, &h), points > 0);
    if (points > 0) QCOMPARE(h, max);
  }

  void decimationBreaksTheCurveWhereANewPieceStarts() {
    // A break at line 6: inside the second of 2 columns, which then comes
    // as two parts; and one at line 20, past the points.
    const PlotSeries s = series({0, 1, 2, 3, 4, 5, 6, 8, 9}, {5, -3, 9, 1, 2, 4, 4, 8, 0});
    std::vector<PlotColumn> columns;
    decimate(s, lineAxis({6, 20}), 0, 10, 2, &columns);
    QCOMPARE(columns.size(), size_t(3));
    QCOMPARE(columns[1].column, 1);
    QCOMPARE(columns[1].first, 4.0f);  // line 5 alone
    QCOMPARE(columns[1].last, 4.0f);
    QVERIFY(!columns[1].startsPiece);
    QCOMPARE(columns[2].column, 1);
    QVERIFY(columns[2].startsPiece);
    QCOMPARE(columns[2].min, 0.0f);
    QCOMPARE(columns[2].max, 8.0f);
    // Zoomed in past the break, the first column still starts a piece,
    // and the break between two columns starts one again.
    decimate(s, lineAxis({6}), 4, 10, 6, &columns);
    QCOMPARE(columns.size(), size_t(5));
    QVERIFY(columns[0].startsPiece);
    QVERIFY(!columns[1].startsPiece);
    QVERIFY(columns[2].startsPiece);  // line 6
  }

  // The step between ticks decides the decimals, and they are the same along the axis: 21 to 21.5
  // in steps of 0.1 gives "21.0", not "21". With the G prefix, a step of 1 is 0.000000001 G, so
  // nine decimals are needed to tell neighbours apart. Zero goes without a prefix.
  void valueLabelsKeepTheirDigits_data() {
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("plain") << 0.0 << 10.0 << QStringList{"0", "2", "4", "6", "8", "10"};
    QTest::newRow("decimals") << 21.0 << 21.5 << QStringList{"21.0", "21.1", "21.2", "21.3", "21.4", "21.5"};
    QTest::newRow("giga") << 0.0 << 120000000000.0 << QStringList{"0", "50 G", "100 G"};
    QTest::newRow("giga, close together")
        << 120000000000.0 << 120000000005.0 << QStringList{"120.000000000 G", "120.000000001 G", "120.000000002 G",
                                                           "120.000000003 G", "120.000000004 G", "120.000000005 G"};
    QTest::newRow("micro") << 0.0001 << 0.0003 << QStringList{"100 µ", "150 µ", "200 µ", "250 µ", "300 µ"};
    QTest::newRow("negative mega") << -3000000.0 << 0.0 << QStringList{"-3 M", "-2 M", "-1 M", "0"};
    QTest::newRow("beyond the prefixes") << 0.0 << 3e30 << QStringList{"0", "1e30", "2e30", "3e30"};
    QTest::newRow("under a million") << 101324.0 << 101326.0
                                     << QStringList{"101324.0", "101324.5", "101325.0", "101325.5", "101326.0"};
  }
  void valueLabelsKeepTheirDigits() {
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(QStringList, expected);
    // The 5 is a wish, not a limit: the rows expect between three and six labels, because round
    // steps matter more than the exact number.
    QCOMPARE(labels(valueTicks(low, high, 5)), expected);
  }

  // Expected values are milliseconds, since midnight for a time of day and since 1970 in UTC for
  // dated times. 13:05:20 is 47120 seconds, hence 47120000, which the dated rows add to jan4.
  void timesAreRead_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<qint64>("ms");
    const int tod = int(TimeFormat::timeOfDay), dmy = int(TimeFormat::dayMonthYear), iso = int(TimeFormat::iso8601);
    const qint64 jan4 = 1799020800000;  // 2027-01-04 00:00 UTC
    QTest::newRow("time of day") << "13:05:20" << tod << true << qint64(47120000);
    QTest::newRow("milliseconds") << "00:00:00.100" << tod << true << qint64(100);
    // The digits are a decimal fraction, not a count of milliseconds: ",25" is 250 ms, so the
    // result is 1250 and not 1025.
    QTest::newRow("comma before the fraction") << "00:00:01,25" << tod << true << qint64(1250);
    QTest::newRow("more than three decimals") << "00:00:01.123456" << tod << true << qint64(1123);
    QTest::newRow("past 24 hours") << "25:00:00" << tod << true << qint64(90000000);
    // A time of day must have its seconds, while the day-month-year format below accepts "00:00"
    // without them.
    QTest::newRow("no seconds") << "13:05" << tod << false << qint64(0);
    QTest::newRow("minutes over 59") << "13:65:00" << tod << false << qint64(0);
    QTest::newRow("trailing text") << "13:05:20 x" << tod << false << qint64(0);
    QTest::newRow("linecast") << "04.01.2027 13:05:20" << dmy << true << qint64(jan4 + 47120000);
    QTest::newRow("one-digit day") << "4.1.2027 00:00" << dmy << true << qint64(jan4);
    QTest::newRow("no such date") << "30.02.2027 00:00:00" << dmy << false << qint64(0);
    QTest::newRow("iso") << "2027-01-04T13:05:20.125Z" << iso << true << qint64(jan4 + 47120125);
    QTest::newRow("iso with a blank") << "2027-01-04 13:05:20" << iso << true << qint64(jan4 + 47120000);
    // The offset is taken off to reach UTC: 14:05:20+01:00 is 13:05:20. A negative one is added,
    // so 08:05:20-05:00 further down is the same instant.
    QTest::newRow("iso offset") << "2027-01-04T14:05:20+01:00" << iso << true << qint64(jan4 + 47120000);
    QTest::newRow("iso date only") << "2027-01-04" << iso << true << jan4;
    QTest::newRow("iso cut") << "2027-01-04T1" << iso << false << qint64(0);
    QTest::newRow("iso negative offset") << "2027-01-04T08:05:20-05:00" << iso << true << qint64(jan4 + 47120000);
  }
  void timesAreRead() {
    QFETCH(QString, text);
    QFETCH(int, format);
    QFETCH(bool, ok);
    QFETCH(qint64, ms);
    int64_t got = 0;
    const QByteArray bytes = text.toUtf8();
    // The view passed to parse_time() points into `bytes`, which therefore has to be a named
    // variable that outlives the call. The time is compared only for rows that should be read.
    QCOMPARE(parse_time(std::string_view(bytes.data(), size_t(bytes.size())), TimeFormat(format), &got), ok);
    if (ok) QCOMPARE(qint64(got), ms);
  }

  void timeAxisLaysOutDaysSessionsAndGaps() {
    // Session 1: 23:59:58, 23:59:59, no time, 00:00:01 (the next day);
    // session 2 (line 4) starts its clock again at 00:00:00.
    using Clock = PlotXAxis::TimeBuilder::Clock;
    // add() is called once for each line, in order: whether the line has a time, the time in
    // milliseconds, and whether a session starts there. The line numbers checked below are the
    // positions of these calls, from 0.
    PlotXAxis::TimeBuilder builder(Clock::timeOfDay);
    const int64_t before = 24 * kHour - 2000;
    builder.add(true, before, false);
    builder.add(true, before + 1000, false);
    builder.add(false, 0, false);
    builder.add(true, 1000, false);
    builder.add(true, 0, true);
    builder.add(true, 500, false);
    const PlotXAxis axis = builder.finish();
    QCOMPARE(axis.position(0), 0.0);
    QCOMPARE(axis.position(1), 1000.0);
    QCOMPARE(axis.position(2), 1000.0);  // held at the time before
    // The clock falls from 23:59:59 to 00:00:01, which counts as the next day: 24 h + 1 s less the
    // start at 23:59:58 is 3000 ms.
    QCOMPARE(axis.position(3), 3000.0);  // over midnight, not back
    QCOMPARE(axis.position(4), 3000.0);  // a new stretch where the last ended
    QCOMPARE(axis.position(5), 3500.0);
    QCOMPARE(axis.breaks(), (std::vector<uint32_t>{3, 4}));  // the day change and the session
    QCOMPARE(axis.lineAtOrAfter(-5), uint64_t(0));
    QCOMPARE(axis.lineAtOrAfter(999), uint64_t(1));
    QCOMPARE(axis.lineAtOrAfter(1001), uint64_t(3));
    QCOMPARE(axis.lineAtOrAfter(3200), uint64_t(5));
    QCOMPARE(axis.lineAtOrAfter(9999), uint64_t(6));
    QCOMPARE(axis.clockAt(2999), int64_t(24 * kHour + 999));
    const std::vector<PlotXAxis::Stretch> stretches = axis.stretches(0, 4000);
    // The day change breaks the curve but stays in the same stretch, as the clock runs on. Only
    // the session, which sets the clock back to 0 at position 3000, begins a second one.
    QCOMPARE(stretches.size(), size_t(2));
    QCOMPARE(stretches[1].axisLow, 3000.0);
    QCOMPARE(stretches[1].clockLow, int64_t(0));
    QCOMPARE(clockText(axis, 24 * kHour + 1000), QStringLiteral("day 2 00:00:01.000"));

    // Dated times: a session later the same day keeps its real distance.
    PlotXAxis::TimeBuilder dated(Clock::dated);
    dated.add(true, 1799020800000 + 8 * kHour, false);
    dated.add(true, 1799020800000 + 8 * kHour + 100, false);
    dated.add(true, 1799020800000 + 14 * kHour, true);
    const PlotXAxis d = dated.finish();
    // Dated times are placed by their difference, so 8:00 to 14:00 gives 6 hours even though a
    // session starts between them. The session still breaks the curve.
    QCOMPARE(d.position(2), double(6 * kHour));
    QCOMPARE(d.breaks(), (std::vector<uint32_t>{2}));
    const std::vector<PlotTick> ticks = timeTicks(d, 0, double(6 * kHour), 6);
    QCOMPARE(labels(ticks).front(), QStringLiteral("08:00"));
    QCOMPARE(labels(ticks).back(), QStringLiteral("14:00"));
    // The date is given as the first tick's detail and not repeated on the last, which lies on the
    // same day.
    QCOMPARE(ticks.front().detail, QStringLiteral("04.01.2027"));
    QVERIFY(ticks.back().detail.isEmpty());

    // Times of a zone an hour ahead of UTC are labelled as written.
    PlotXAxis::TimeBuilder zoned(Clock::dated);
    // The offset is for showing only: the times added stay in UTC, here 07:00, and the label adds
    // the hour back. It is set before any line is added.
    zoned.setShownOffset(kHour);
    zoned.add(true, 1799020800000 + 7 * kHour, false);  // "08:00+01:00"
    zoned.add(true, 1799020800000 + 8 * kHour, false);
    const PlotXAxis z = zoned.finish();
    QCOMPARE(labels(timeTicks(z, 0, double(kHour), 2)).front(), QStringLiteral("08:00"));
    QCOMPARE(clockText(z, z.clockAt(0)), QStringLiteral("04.01.2027 08:00:00.000"));
    // And its day changes at its own midnight: 23:30 to 00:30 there is
    // 22:30 to 23:30 in UTC.
    PlotXAxis::TimeBuilder night(Clock::dated);
    night.setShownOffset(kHour);
    night.add(true, 1799020800000 + 22 * kHour + kHour / 2, false);
    night.add(true, 1799020800000 + 23 * kHour + kHour / 2, false);
    QCOMPARE(night.finish().breaks(), (std::vector<uint32_t>{1}));
  }

  void viewStaysWithinTheData() {
    CPlotWidget plot;
    plot.resize(400, 300);
    plot.addField(QStringLiteral("a"), series({10, 20, 30, 1000}, {1, 2, 3, 4}));
    QCOMPARE(plot.viewLow(), 10.0);
    // The upper end is one past the last line, 1000, because the view is half open; ending at 1000
    // would leave the last point out.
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

  void legendAxesAndHiddenFields() {
    CPlotWidget plot;
    plot.resize(640, 400);
    std::vector<uint32_t> x;
    std::vector<float> slow, fast;
    for (uint32_t i = 0; i < 1000; ++i) {
      x.push_back(i);
      slow.push_back(float(std::sin(i / 100.0)));
      // Runs from 120 G to nearly 220 G while the other field stays between -1 and 1. On a shared
      // axis the small one would be a flat line, so this one goes to the right axis.
      fast.push_back(120000000000.0f + float(i) * 1e8f);
    }
    plot.addField(QStringLiteral("a field with a long name"), series(x, slow));
    plot.addField(QStringLiteral("pressure"), series(x, fast), true);
    QImage image(plot.size(), QImage::Format_ARGB32);
    // Paints into an image, so no window has to be shown. Filling with white first removes the
    // previous drawing, which the check for no pixels left relies on, and the painter ends with
    // the lambda, before any pixels are read.
    const auto draw = [&] {
      image.fill(Qt::white);
      QPainter painter(&image);
      plot.paintPlot(painter, image.rect());
    };
    draw();
    const QColor first = plot.fields()[0].color, second = plot.fields()[1].color;
    QVERIFY(pixelsOf(image, first) > 300);
    QVERIFY(pixelsOf(image, second) > 300);
    // The legend lies above the curves, not on them.
    const QRect curves = plot.curveArea(image.rect());
    QImage above = image.copy(0, 0, image.width(), curves.top());
    QVERIFY(pixelsOf(above, first) > 0);
    QVERIFY(pixelsOf(above, second) > 0);
    // The right axis leaves room for "220 G" and the like at the right.
    QVERIFY(curves.right() < image.width() - 30);
    plot.setFieldVisible(1, false);
    draw();
    // No pixel at all, so hiding a field takes away its legend entry as well as its curve. It was
    // the only one on the right axis, whose room goes back to the curves.
    QCOMPARE(pixelsOf(image, second), 0);
    QVERIFY(plot.curveArea(image.rect()).right() > image.width() - 20);
  }

  void aClickPicksTheNearestPointsLine() {
    CPlotWidget plot;
    plot.resize(600, 400);
    plot.addField(QStringLiteral("a"), series({100, 200, 300}, {0, 10, 0}));
    plot.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plot));
    const QRect curves = plot.curveArea(plot.rect());
    QSignalSpy picked(&plot, &CPlotWidget::lineActivated);
    // The middle of the curves, near line 200 at the top.
    QTest::mouseClick(&plot, Qt::LeftButton, {}, QPoint(curves.center().x() + 5, curves.top() + 20));
    QCOMPARE(picked.count(), 1);
    QCOMPARE(picked.at(0).at(0).toULongLong(), 200ull);
    // A drag pans and picks nothing.
    plot.zoom(0.5, 200);
    const double low = plot.viewLow();
    QTest::mousePress(&plot, Qt::LeftButton, {}, curves.center());
    QTest::mouseMove(&plot, curves.center() + QPoint(60, 0));
    QTest::mouseRelease(&plot, Qt::LeftButton, {}, curves.center() + QPoint(60, 0));
    QCOMPARE(picked.count(), 1);
    QVERIFY(plot.viewLow() < low);
  }

  void exportsDrawTheFields() {
    CPlotWidget plot;
    plot.resize(640, 400);
    std::vector<uint32_t> x;
    std::vector<float> y;
    for (uint32_t i = 0; i < 100000; ++i) {
      x.push_back(i);
      y.push_back(float(std::sin(i / 1000.0)));
    }
    plot.addField(QStringLiteral("sine"), series(x, y));
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("plot.png"));
    const QString svg = dir.filePath(QStringLiteral("plot.svg"));
    QString error;
    QVERIFY2(plot.savePng(png, &error), qPrintable(error));
    QVERIFY2(plot.saveSvg(svg, &error), qPrintable(error));
    const QImage image(png);
    QVERIFY(!image.isNull());
    // This is the colour the plot gives its first field, so the two have to change together.
    QVERIFY(pixelsOf(image, QColor(0x1f, 0x77, 0xb4)) > 500);
    QFile file(svg);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QVERIFY(text.contains("<svg"));
    // The field's name is found as plain text and the drawing as polylines, so the SVG holds text
    // and vectors rather than just an embedded picture.
    QVERIFY(text.contains("sine"));
    QVERIFY(text.contains("polyline"));
  }

  // A picture that cannot be written says which file and why.
  void aPictureThatCannotBeWrittenSaysWhy() {
    CPlotWidget plot;
    plot.resize(640, 400);
    plot.addField(QStringLiteral("ramp"), series({0, 1, 2}, {0, 1, 2}));
    QTemporaryDir dir;
    for (const char* name : {"plot.png", "plot.svg"}) {
      // The folder "missing" is not created inside the temporary one, so opening the file for
      // writing fails for either format.
      const QString path = dir.filePath(QStringLiteral("missing/") + QLatin1String(name));
      QString error;
      const bool saved = path.endsWith(QLatin1String(".png")) ? plot.savePng(path, &error) : plot.saveSvg(path, &error);
      QVERIFY(!saved);
      QCOMPARE(error, QStringLiteral("Cannot write %1: No such file or directory").arg(path));
    }
  }
};

// The .moc file included after this holds the meta-object code for PlotTest; it is needed here
// because a class with Q_OBJECT is declared in a .cpp file.
QX_QT_TEST_MAIN(PlotTest)
#include "plot_test.moc"
