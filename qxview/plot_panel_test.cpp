// The plot panel on files as instruments write them, in a locale with a
// decimal comma as a German user has it: numbers are read alike whatever
// the locale, a field may be marked as written with a decimal comma, a CSV
// header line names the columns, the time axis reads its column, and the
// fields' CSV holds each value as its line had it.
#include <QFile>
#include <QObject>
#include <QProgressDialog>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <memory>

#include "qxview/plot_panel.h"
#include "qxview/plot_widget.h"
#include "qxview/record_document.h"
#include "repository/qt_test_main.h"
#include "tests/support/decimal_comma_locale.h"
#include "ui_plot_panel.h"

namespace {

constexpr int64_t kDay = 86400000;

}  // namespace

class PlotPanelTest : public QObject {
  Q_OBJECT

  // Writes `text` as a raw file (the received bytes alone) and opens it
  // in the panel.
  bool open(const QByteArray& text) {
    ++files_;
    QFile file(path());
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) return false;
    file.close();
    panel_.setDocument(nullptr);
    document_ = indexed();
    if (!document_) return false;
    panel_.setDocument(document_.get());
    return true;
  }

  // The file open() wrote last.
  QString path() const { return dir_.filePath(QStringLiteral("lines%1.txt").arg(files_)); }

  // That file as a document, read through; nullptr when it cannot be.
  std::unique_ptr<CRecordDocument> indexed() {
    QString error;
    std::unique_ptr<CRecordDocument> document = CRecordDocument::open(path(), &error);
    if (!document) return nullptr;
    QSignalSpy done(document.get(), &CRecordDocument::finished);
    document->start();
    return done.wait(10000) ? std::move(document) : nullptr;
  }

  // Adds the field and waits; returns readFinished's `ok`.
  bool add(const FieldChoice& choice, bool rightAxis = false) {
    QSignalSpy read(&panel_, &CPlotPanel::readFinished);
    panel_.addField(choice, rightAxis);
    return read.wait(10000) && read.last().at(0).toBool();
  }
  // Puts the x axis on the time of `column` and waits; as add().
  bool setTime(const FieldChoice& column, TimeFormat format = TimeFormat::timeOfDay) {
    QSignalSpy read(&panel_, &CPlotPanel::readFinished);
    panel_.setTimeAxis(column, format);
    return read.wait(10000) && read.last().at(0).toBool();
  }

  QTemporaryDir dir_;
  int files_ = 0;
  std::unique_ptr<CRecordDocument> document_;
  CPlotPanel panel_;

 private slots:
  void initTestCase() {
    std::string error;
    QVERIFY2(use_decimal_comma_locale(&error), error.c_str());
  }

  void numbersAreReadAlikeInAnyLocale() {
    QVERIFY(
        open("time,temperature,pressure\r\n"
             "23:59:59.900,21.43,1013.2\r\n"
             "00:00:00.000,21.44,1013.1\r\n"
             "00:00:00.100,oops,1013.0\r\n"));
    FieldChoice temperature;
    temperature.column = 2;
    QVERIFY(add(temperature));
    const CPlotWidget::Field& field = panel_.plot()->fields().front();
    QCOMPARE(field.series.size(), size_t(2));
    QCOMPARE(field.series.value(0), 21.43f);
    QCOMPARE(field.series.line(1), 2u);
    // The header line names it; the heading and "oops" are skipped.
    QCOMPARE(field.name, QStringLiteral("temperature"));
    QCOMPARE(panel_.form()->fieldList->topLevelItem(0)->text(3), QStringLiteral("2"));
  }

  void aFieldMayHaveADecimalComma() {
    QVERIFY(open("21,43;1013,2\n21,5;1013\n"));
    FieldChoice choice;
    choice.delimiter = FieldChoice::Semicolon;
    choice.column = 1;
    choice.decimalComma = true;
    QVERIFY(add(choice));
    choice.column = 2;
    choice.decimalComma = false;  // "1013,2" is then no number; "1013" is
    QVERIFY(add(choice));
    const auto& fields = panel_.plot()->fields();
    QCOMPARE(fields[0].series.size(), size_t(2));
    QCOMPARE(fields[0].series.value(0), 21.43f);
    QCOMPARE(fields[0].series.value(1), 21.5f);
    QCOMPARE(fields[1].series.size(), size_t(1));
    QCOMPARE(fields[1].series.value(0), 1013.0f);
  }

  void theListHidesMovesAndRemovesFields() {
    QVERIFY(open("1,2,3\n4,5,6\n"));
    for (unsigned column : {1u, 2u, 3u}) {
      FieldChoice choice;
      choice.column = column;
      QVERIFY(add(choice));
    }
    QTreeWidget* list = panel_.form()->fieldList;
    QCOMPARE(list->topLevelItemCount(), 3);
    list->topLevelItem(0)->setCheckState(0, Qt::Unchecked);  // hidden
    list->topLevelItem(1)->setCheckState(1, Qt::Checked);    // on the right axis
    const auto& fields = panel_.plot()->fields();
    QVERIFY(!fields[0].visible);
    QVERIFY(fields[1].rightAxis && fields[1].visible);
    QVERIFY(!fields[2].rightAxis);
    list->setCurrentItem(list->topLevelItem(1));
    QTest::mouseClick(panel_.form()->removeFieldButton, Qt::LeftButton);
    QCOMPARE(list->topLevelItemCount(), 2);
    QCOMPARE(panel_.plot()->fields().size(), size_t(2));
    QCOMPARE(panel_.plot()->fields()[1].series.value(0), 3.0f);  // column 3 stays, as its row says
    QCOMPARE(list->topLevelItem(1)->text(0), QStringLiteral("column 3 (,)"));
    QVERIFY(!panel_.plot()->fields()[0].visible);
  }

  void aReloadKeepsWhatIsPlotted() {
    const QByteArray first = "time,t,p\n00:00:01,1,10\n00:00:02,2,20\n00:00:03,3,30\n";
    QVERIFY(open(first));
    FieldChoice time;
    time.column = 1;
    QVERIFY(setTime(time));
    FieldChoice field;
    field.column = 2;
    QVERIFY(add(field));
    field.column = 3;
    QVERIFY(add(field, true));
    panel_.form()->fieldList->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    panel_.plot()->setView(500, 1500);
    // The file grows by a line, and is read again.
    QFile file(path());
    QVERIFY(file.open(QIODevice::Append));
    file.write("00:00:04,4,40\n");
    file.close();
    std::unique_ptr<CRecordDocument> again = indexed();
    QVERIFY(again);
    QSignalSpy read(&panel_, &CPlotPanel::readFinished);
    panel_.readAgain(again.get());
    QTRY_VERIFY_WITH_TIMEOUT(!panel_.busy() && panel_.plot()->fields().size() == 2, 10000);
    QCOMPARE(read.count(), 0);  // no tab change for a reload
    document_ = std::move(again);
    const auto& fields = panel_.plot()->fields();
    QVERIFY(panel_.plot()->xAxis().timed());
    QCOMPARE(fields[0].series.size(), size_t(4));
    QVERIFY(!fields[0].visible);
    QVERIFY(fields[1].rightAxis && fields[1].visible);
    QCOMPARE(fields[1].series.value(3), 40.0f);
    QCOMPARE(panel_.plot()->viewLow(), 500.0);
    QCOMPARE(panel_.plot()->viewHigh(), 1500.0);
    QCOMPARE(panel_.form()->fieldList->topLevelItem(0)->checkState(0), Qt::Unchecked);
  }

  // A reload whose first field is cancelled: the field that follows keeps
  // its own shown state, not the cancelled one's.
  void aCancelledFieldOfAReloadLeavesTheNextOneAsItWas() {
    // Enough lines that the reading is still going when Cancel comes.
    QByteArray text;
    for (int i = 0; i < 1000000; ++i) text += "1,2\n";
    QVERIFY(open(text));
    FieldChoice field;
    field.column = 1;
    QVERIFY(add(field));
    field.column = 2;
    QVERIFY(add(field));
    panel_.form()->fieldList->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    QVERIFY(!panel_.plot()->fields()[0].visible && panel_.plot()->fields()[1].visible);
    std::unique_ptr<CRecordDocument> again = indexed();
    QVERIFY(again);
    panel_.readAgain(again.get());
    QProgressDialog* progress = panel_.findChild<QProgressDialog*>();
    QVERIFY(progress);
    emit progress->canceled();
    QTRY_VERIFY_WITH_TIMEOUT(!panel_.busy(), 10000);
    document_ = std::move(again);
    QCOMPARE(panel_.plot()->fields().size(), size_t(1));
    QVERIFY(panel_.plot()->fields()[0].visible);
  }

  void theTimeAxisGoesOnOverMidnight() {
    QVERIFY(open("time,temperature\n23:59:59.900,21.43\nno time here,21.5\n00:00:00.100,21.6\n"));
    FieldChoice time;
    time.column = 1;
    QVERIFY(setTime(time));
    const PlotXAxis& axis = panel_.plot()->xAxis();
    QVERIFY(axis.timed());
    QCOMPARE(axis.position(2), axis.position(1));  // held
    QCOMPARE(axis.position(3) - axis.position(1), 200.0);
    QCOMPARE(axis.clockAt(axis.position(3)), kDay + 100);
    QCOMPARE(axis.breaks(), (std::vector<uint32_t>{3}));  // the day change
    QVERIFY(panel_.form()->plotInfoLabel->text().contains(QStringLiteral("2 lines")));
  }

  void secondsMayHaveADecimalComma() {
    QVERIFY(open("0,5;1\n90000,25;2\n"));
    FieldChoice time;
    time.delimiter = FieldChoice::Semicolon;
    time.decimalComma = true;
    QVERIFY(setTime(time, TimeFormat::seconds));
    const PlotXAxis& axis = panel_.plot()->xAxis();
    QCOMPARE(axis.position(0), 0.0);
    QCOMPARE(axis.position(1), 90000250.0 - 500);
    QVERIFY(axis.breaks().empty());  // seconds have no days to change
    QCOMPARE(axis.clockAt(axis.position(1)), int64_t(90000250));
  }

  void theFieldsCsvHoldsTheValuesAsWritten() {
    QVERIFY(
        open("time,t,p\n"
             "00:00:00.100,21.03,101325.0\n"
             "00:00:00.200,2.1030e1,\n"
             "00:00:00.300,x,0.0001200\n"));
    FieldChoice time;
    time.column = 1;
    QVERIFY(setTime(time));
    FieldChoice field;
    field.column = 2;
    QVERIFY(add(field));
    field.column = 3;
    QVERIFY(add(field));
    // The mouse over the middle point reads its values as the line has them.
    CPlotWidget* plot = panel_.plot();
    plot->resize(600, 400);
    const QRect curves = plot->curveArea(plot->rect());
    QCOMPARE(plot->readOutAt(curves.center()),
             (QStringList{QStringLiteral("00:00:00.200 (line 2)"), QStringLiteral("t: 2.1030e1")}));
    QCOMPARE(plot->readOutAt(QPoint(curves.right() - 1, curves.center().y())),
             (QStringList{QStringLiteral("00:00:00.300 (line 3)"), QStringLiteral("p: 0.0001200")}));
    const QString path = dir_.filePath(QStringLiteral("fields.csv"));
    QSignalSpy exported(&panel_, &CPlotPanel::exportFinished);
    panel_.exportFields(path);
    QVERIFY(exported.wait(10000));
    QVERIFY2(exported.last().at(0).toBool(), qPrintable(exported.last().at(1).toString()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("line,time,t,p\r\n"
                                        "1,00:00:00.100,21.03,101325.0\r\n"
                                        "2,00:00:00.200,2.1030e1,\r\n"
                                        "3,00:00:00.300,,0.0001200\r\n"));
    // A file that cannot be made is said so, and none appears.
    panel_.exportFields(dir_.filePath(QStringLiteral("no/such/folder/fields.csv")));
    QVERIFY(!exported.last().at(0).toBool());
    QVERIFY(!exported.last().at(1).toString().isEmpty());
  }
};

QX_QT_TEST_MAIN(PlotPanelTest)
#include "plot_panel_test.moc"
