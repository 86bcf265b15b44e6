// The message's lines: broken at blanks, and inside a word only where the
// word alone is wider than the line.
#include "repository/KorMessageBox/MessageText.h"

#include <QFontMetrics>
#include <QImage>
#include <QObject>
#include <QPainter>
#include <QTest>

#include "repository/qt_test_main.h"

using namespace nsKORRepository;

class MessageTextTest : public QObject {
  Q_OBJECT
 private slots:
  void init() {
    font_ = QFont(QStringLiteral("DejaVu Sans"));
    font_.setPixelSize(13);
  }

  // Two words that fit together stay on one line; at a width between the
  // longer word and both, they take a line each, unbroken.
  void breaksAtBlanks() {
    const QFontMetrics metrics(font_);
    const int line = MessageText(font_, QStringLiteral("My"), 1 << 20).Size().height();
    const int both = metrics.horizontalAdvance(QStringLiteral("Card successfully"));
    const int longer = metrics.horizontalAdvance(QStringLiteral("successfully"));
    QCOMPARE(MessageText(font_, QStringLiteral("Card successfully"), both + 1).Size().height(), line);
    const QSize two = MessageText(font_, QStringLiteral("Card successfully"), longer + 2).Size();
    QVERIFY(qAbs(two.width() - longer) <= 1);
    QVERIFY(two.height() > line);
    QVERIFY(two.height() <= 2 * line + 2);
  }

  // One word of 65535 letters: lines no wider than asked, as many as the
  // letters need (rather than one line of half a million pixels).
  void breaksAWordWiderThanTheLine() {
    const QString word(65535, QLatin1Char('x'));
    const int line = MessageText(font_, QStringLiteral("My"), 1 << 20).Size().height();
    const QSize size = MessageText(font_, word, 500).Size();
    QVERIFY2(size.width() <= 500, qPrintable(QString::number(size.width())));
    const int letters_per_line = 500 / QFontMetrics(font_).horizontalAdvance(QLatin1Char('x'));
    QVERIFY(size.height() >= (65535 / letters_per_line) * line * 9 / 10);
  }

  // Drawing leaves out a line that does not fit wholly.
  void drawsOnlyWholeLines() {
    const MessageText text(font_, QStringLiteral("first\nsecond"), 200);
    const int line = MessageText(font_, QStringLiteral("My"), 200).Size().height();
    QImage image(200, 2 * line + 4, QImage::Format_RGB32);
    const auto inked_rows = [&](int height) {
      image.fill(Qt::white);
      QPainter painter(&image);
      painter.setPen(Qt::black);
      text.Draw(painter, QRect(0, 0, 200, height));
      painter.end();
      int last = -1;
      for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
          if (image.pixelColor(x, y) != Qt::white) last = y;
        }
      }
      return last;
    };
    QVERIFY(inked_rows(2 * line + 1) >= line);  // both lines
    const int first_only = inked_rows(2 * line - 2);
    QVERIFY(first_only >= 0);
    QVERIFY(first_only < line);
  }

 private:
  QFont font_;
};

QX_QT_TEST_MAIN(MessageTextTest)
#include "MessageText_test.moc"
