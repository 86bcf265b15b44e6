// The overview page without a window: headings and "more" lines give the
// real totals when the lists are capped, record numbers are links the
// window can follow, and names and texts from the file are escaped.
#include <QObject>
#include <QRegularExpression>
#include <QTest>

#include "qxview/overview_page.h"
#include "repository/qt_test_main.h"

class OverviewPageTest : public QObject {
  Q_OBJECT

 private slots:
  void headingsGiveTheTotalsOfCappedLists() {
    recordfile::Overview o;
    o.kind = recordfile::FileKind::binary;
    o.has_start = o.has_end = true;
    for (uint64_t i = 0; i < 300; ++i) {
      o.sessions.push_back({10 * i, 100 * i, 0x23});
      o.errors.push_back({10 * i + 1, 100 * i + 50, 7});
      o.bad_records.push_back({10 * i + 2, 100 * i + 60, recordfile::kFlagCrcMismatch, 40});
      o.counter_gaps.push_back({10 * i + 3, 100 * i + 70, uint32_t(i + 5), uint32_t(i)});
    }
    // As on a full card: the lists stop at their cap, the totals go on.
    o.session_total = 300;
    o.error_total = 129708;
    o.bad_total = 100001;
    o.counter_gap_total = 300;
    const QString page = overviewPage(o, QStringLiteral("card.dat"));
    QVERIFY(page.contains(QStringLiteral("<h4>Sessions: 300</h4>")));
    QVERIFY(page.contains(QStringLiteral("<h4>CTRL errors: 129708</h4>")));
    QVERIFY(page.contains(QStringLiteral("<h4>Damaged regions: 100001</h4>")));
    QVERIFY(page.contains(QStringLiteral("<h4>Counter gaps: 300</h4>")));
    QVERIFY(page.contains(QStringLiteral("... and 200 more.")));
    QVERIFY(page.contains(QStringLiteral("... and 129608 more.")));
    QVERIFY(page.contains(QStringLiteral("... and 99901 more.")));
    // Each table shows its first rows, each record number a link.
    QCOMPARE(page.count(QStringLiteral("href=\"record:")), int(4 * kOverviewRows));
    QVERIFY(page.contains(QStringLiteral("<td align=\"right\">40</td><td>CRC mismatch</td>")));
    QVERIFY(page.contains(QStringLiteral("<a href=\"record:990\">990</a>")));
    QVERIFY(!page.contains(QStringLiteral("record:1000\"")));
  }

  void linksNameTheirRecord() {
    QCOMPARE(overviewLinkRecord(QStringLiteral("record:4294967296")), std::optional<uint64_t>(4294967296u));
    QCOMPARE(overviewLinkRecord(QStringLiteral("record:")), std::nullopt);
    QCOMPARE(overviewLinkRecord(QStringLiteral("record:12x")), std::nullopt);
    QCOMPARE(overviewLinkRecord(QStringLiteral("http://example.org/")), std::nullopt);
  }

  void textsFromTheFileAreEscaped() {
    recordfile::Overview o;
    o.kind = recordfile::FileKind::binary;
    o.has_start = true;
    o.has_options = true;
    o.options = "baudrate=9600\n<t2>";
    o.has_comment = true;
    o.comment = "a & b\r\n<t4>x";
    o.comment_path = "/tmp/<t3>.txt";
    const QString page = overviewPage(o, QStringLiteral("/tmp/<t1>.dat"));
    for (const char* raw : {"<t1>", "<t2>", "<t3>", "<t4>"}) QVERIFY2(!page.contains(QLatin1String(raw)), raw);
    QVERIFY(page.contains(QStringLiteral("&lt;t1&gt;.dat")));
    QVERIFY(page.contains(QStringLiteral("a &amp; b\n&lt;t4&gt;x")));
    QVERIFY(page.contains(QStringLiteral("no end-of-file record")));
  }
};

QX_QT_TEST_MAIN(OverviewPageTest)
#include "overview_page_test.moc"
