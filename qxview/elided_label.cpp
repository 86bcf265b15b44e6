/*
 * Keeps the whole text and works out the elided form at each paint from the present width, so a
 * resize leaves no stale text behind.
 */
#include "qxview/elided_label.h"

#include <QPainter>
#include <QStyle>

CElidedLabel::CElidedLabel(QWidget* parent) : QWidget(parent) {
  // Ignored lets the layout make the label narrower than its size hint, so a long text cannot
  // widen the window.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void CElidedLabel::setText(const QString& text) {
  text_ = text;
  setToolTip(text);
  updateGeometry();
  update();
}

QString CElidedLabel::shownText() const { return fontMetrics().elidedText(text_, Qt::ElideMiddle, width()); }

QSize CElidedLabel::sizeHint() const { return QSize(fontMetrics().horizontalAdvance(text_), fontMetrics().height()); }

QSize CElidedLabel::minimumSizeHint() const { return QSize(0, fontMetrics().height()); }

void CElidedLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  style()->drawItemText(&painter, rect(), int(Qt::AlignLeft | Qt::AlignVCenter), palette(), isEnabled(), shownText(),
                        foregroundRole());
}
