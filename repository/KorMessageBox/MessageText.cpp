/*
 * Breaks the message into lines once, in the constructor, so that the size reported and the lines
 * drawn come from the same layout.
 */
#include "repository/KorMessageBox/MessageText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextOption>
#include <QtMath>
#include <algorithm>

namespace nsKORRepository {

namespace {

QString WithLineSeparators(QString text) {
  // QTextLayout ends a line at a line separator, but not at a line feed.
  text.replace(QLatin1Char('\n'), QChar::LineSeparator);
  return text;
}

}  // namespace

MessageText::MessageText(const QFont& font, const QString& text, int width) : m_layout(WithLineSeparators(text), font) {
  const QFontMetricsF metrics(font);
  QTextOption option(Qt::AlignLeft | Qt::AlignTop);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  option.setTabStopDistance(8 * metrics.horizontalAdvance(QLatin1Char('x')));
  m_layout.setTextOption(option);
  m_layout.setCacheEnabled(true);
  // Lines start on whole pixels, the font's leading between them.
  const qreal leading = metrics.leading();
  qreal height = -leading;
  qreal widest = 0;
  m_layout.beginLayout();
  for (QTextLine line = m_layout.createLine(); line.isValid(); line = m_layout.createLine()) {
    line.setLineWidth(std::max(width, 0));
    height = qCeil(height + leading);
    line.setPosition(QPointF(0, height));
    height += line.height();
    widest = std::max(widest, line.naturalTextWidth());
  }
  m_layout.endLayout();
  // Without any line the height would still be minus the leading, hence the limit at 0.
  m_size = QRectF(0, 0, widest, std::max<qreal>(height, 0)).toAlignedRect().size();
}

void MessageText::Draw(QPainter& painter, const QRect& rect) const {
  for (int i = 0; i < m_layout.lineCount(); ++i) {
    const QTextLine line = m_layout.lineAt(i);
    // Half a pixel of overshoot is allowed for fractional line heights.
    if (line.position().y() + line.height() > rect.height() + 0.5) break;
    line.draw(&painter, rect.topLeft());
  }
}

}  // namespace nsKORRepository
