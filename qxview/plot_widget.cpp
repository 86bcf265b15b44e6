#include "qxview/plot_widget.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>
#include <QSvgGenerator>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace {

const QColor kPalette[] = {QColor(0x1f, 0x77, 0xb4), QColor(0xd6, 0x27, 0x28), QColor(0x2c, 0xa0, 0x2c),
                           QColor(0xff, 0x7f, 0x0e), QColor(0x94, 0x67, 0xbd), QColor(0x8c, 0x56, 0x4b)};

// About five round steps (1, 2 or 5 times a power of ten) across a range.
double tickStep(double range) {
  if (!(range > 0)) return 1;
  const double raw = range / 5;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  const double mantissa = raw / power;
  return (mantissa < 1.5 ? 1 : mantissa < 3.5 ? 2 : mantissa < 7.5 ? 5 : 10) * power;
}

QString tickText(double value, double step) {
  if (std::fabs(value) < step * 1e-9) value = 0;
  const int decimals = step >= 1 ? 0 : std::min(12, int(std::ceil(-std::log10(step))));
  return QString::number(value, 'f', decimals);
}

}  // namespace

CPlotWidget::CPlotWidget(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setMinimumSize(200, 150);
  setAutoFillBackground(false);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void CPlotWidget::addField(const QString& name, PlotSeries series) {
  const QColor color = kPalette[fields_.size() % std::size(kPalette)];
  fields_.push_back(Field{name, std::move(series), color});
  showAll();
}

void CPlotWidget::clearFields() {
  fields_.clear();
  showAll();
}

double CPlotWidget::fullLow() const {
  double low = 0;
  bool any = false;
  for (const Field& f : fields_) {
    if (f.series.x.empty()) continue;
    low = any ? std::min(low, double(f.series.x.front())) : double(f.series.x.front());
    any = true;
  }
  return low;
}

double CPlotWidget::fullHigh() const {
  double high = 1;
  for (const Field& f : fields_)
    if (!f.series.x.empty()) high = std::max(high, double(f.series.x.back()) + 1);
  return high;
}

void CPlotWidget::setView(double low, double high) {
  const double full_low = fullLow();
  const double full_high = std::max(fullHigh(), full_low + 1);
  double span = std::clamp(high - low, 1.0, full_high - full_low);
  low = std::clamp(low, full_low, full_high - span);
  if (low == viewLow_ && low + span == viewHigh_) return;
  viewLow_ = low;
  viewHigh_ = low + span;
  update();
  emit viewChanged(viewLow_, viewHigh_);
}

void CPlotWidget::showAll() {
  viewLow_ = viewHigh_ = -1;  // forces the update
  setView(fullLow(), fullHigh());
}

void CPlotWidget::zoom(double factor, double center) {
  const double low = center - (center - viewLow_) * factor;
  const double high = center + (viewHigh_ - center) * factor;
  setView(low, high);
}

void CPlotWidget::pan(double lines) { setView(viewLow_ + lines, viewHigh_ + lines); }

QRect CPlotWidget::plotArea(const QRect& area, const QFontMetrics& metrics) const {
  const int left = metrics.horizontalAdvance(QStringLiteral("-0000000.00")) + 8;
  const int bottom = metrics.height() * 2 + 6;
  const int top = metrics.height() / 2 + 4;
  return area.adjusted(left, top, -12, -bottom);
}

double CPlotWidget::lineAt(int x) const {
  const QRect plot = plotArea(rect(), fontMetrics());
  if (plot.width() <= 0) return viewLow_;
  return viewLow_ + (viewHigh_ - viewLow_) * double(x - plot.left()) / plot.width();
}

void CPlotWidget::paintPlot(QPainter& painter, const QRect& area) const {
  painter.fillRect(area, palette().color(QPalette::Base));
  painter.setFont(font());
  const QFontMetrics metrics = painter.fontMetrics();
  const QRect plot = plotArea(area, metrics);
  if (plot.width() < 2 || plot.height() < 2) return;
  const QColor text = palette().color(QPalette::Text);

  // Decimate every field once; their common value range sets the y axis.
  const int width = plot.width();
  std::vector<std::vector<PlotColumn>> decimated(fields_.size());
  double low = 0, high = 1;
  bool any = false;
  for (size_t i = 0; i < fields_.size(); ++i) {
    decimate(fields_[i].series, viewLow_, viewHigh_, width, &decimated[i]);
    double l, h;
    if (!column_range(decimated[i], &l, &h)) continue;
    low = any ? std::min(low, l) : l;
    high = any ? std::max(high, h) : h;
    any = true;
  }
  if (!(high > low)) {
    low -= 1;
    high += 1;
  } else {
    const double margin = (high - low) * 0.05;
    low -= margin;
    high += margin;
  }
  const auto yPixel = [&](double v) { return plot.bottom() - (v - low) / (high - low) * (plot.height() - 1); };

  // Grid and axes.
  painter.setPen(QPen(palette().color(QPalette::Mid), 0, Qt::DotLine));
  const double yStep = tickStep(high - low);
  const double xStep = std::max(1.0, tickStep(viewHigh_ - viewLow_));
  painter.setPen(text);
  for (double v = std::ceil(low / yStep) * yStep; v <= high; v += yStep) {
    const double y = yPixel(v);
    painter.setPen(QPen(palette().color(QPalette::Midlight), 0, Qt::DotLine));
    painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    painter.setPen(text);
    const QString label = tickText(v, yStep);
    painter.drawText(QRectF(area.left(), y - metrics.height() / 2.0, plot.left() - area.left() - 6, metrics.height()),
                     Qt::AlignRight | Qt::AlignVCenter, label);
  }
  for (double v = std::ceil(viewLow_ / xStep) * xStep; v < viewHigh_; v += xStep) {
    const double x = plot.left() + (v - viewLow_) / (viewHigh_ - viewLow_) * width;
    painter.setPen(QPen(palette().color(QPalette::Midlight), 0, Qt::DotLine));
    painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
    painter.setPen(text);
    painter.drawText(QRectF(x - 60, plot.bottom() + 3, 120, metrics.height()), Qt::AlignHCenter | Qt::AlignTop,
                     tickText(v, xStep));
  }
  painter.drawText(QRectF(plot.left(), plot.bottom() + 3 + metrics.height(), width, metrics.height()),
                   Qt::AlignHCenter | Qt::AlignTop, tr("line"));
  painter.setPen(text);
  painter.drawRect(plot.adjusted(0, 0, -1, -1));

  // The fields: per column a vertical stroke from min to max, joined to
  // the next used column from last to first value.
  painter.save();
  painter.setClipRect(plot);
  QPolygonF line;
  for (size_t i = 0; i < fields_.size(); ++i) {
    painter.setPen(QPen(fields_[i].color, 0));
    line.clear();
    const std::vector<PlotColumn>& columns = decimated[i];
    for (int c = 0; c < width; ++c) {
      const PlotColumn& col = columns[size_t(c)];
      if (!col.used) continue;
      const double x = plot.left() + c + 0.5;
      line << QPointF(x, yPixel(col.first));
      if (col.min != col.max) {
        line << QPointF(x, yPixel(col.first <= col.last ? col.min : col.max))
             << QPointF(x, yPixel(col.first <= col.last ? col.max : col.min));
      }
      line << QPointF(x, yPixel(col.last));
    }
    if (line.size() == 1) {
      painter.drawEllipse(line.front(), 1.5, 1.5);
    } else {
      painter.drawPolyline(line);
    }
  }
  painter.restore();

  // The legend.
  int y = plot.top() + 4;
  for (const Field& f : fields_) {
    const QRect box(plot.left() + 6, y, metrics.horizontalAdvance(f.name) + 28, metrics.height());
    painter.fillRect(box, palette().color(QPalette::Base));
    painter.fillRect(QRect(box.left() + 2, box.center().y() - 1, 16, 3), f.color);
    painter.setPen(text);
    painter.drawText(box.adjusted(22, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, f.name);
    y += metrics.height() + 2;
  }
  if (fields_.empty()) {
    painter.drawText(plot, Qt::AlignCenter, tr("No field plotted. Choose one with Plot > Add Field."));
  }
}

void CPlotWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintPlot(painter, rect());
}

bool CPlotWidget::savePng(const QString& path) const {
  QImage image(size().expandedTo(QSize(800, 500)), QImage::Format_ARGB32);
  QPainter painter(&image);
  paintPlot(painter, image.rect());
  painter.end();
  QSaveFile file(path);
  return file.open(QIODevice::WriteOnly) && image.save(&file, "PNG") && file.commit();
}

bool CPlotWidget::saveSvg(const QString& path) const {
  const QSize svgSize = size().expandedTo(QSize(800, 500));
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  QSvgGenerator generator;
  generator.setOutputDevice(&file);
  generator.setSize(svgSize);
  generator.setViewBox(QRect(QPoint(0, 0), svgSize));
  generator.setTitle(tr("Plot"));
  QPainter painter;
  if (!painter.begin(&generator)) return false;
  paintPlot(painter, QRect(QPoint(0, 0), svgSize));
  return painter.end() && file.commit();
}

void CPlotWidget::wheelEvent(QWheelEvent* event) {
  const double steps = event->angleDelta().y() / 120.0;
  if (steps == 0) return;
  zoom(std::pow(0.8, steps), lineAt(int(event->position().x())));
  event->accept();
}

void CPlotWidget::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  dragging_ = true;
  dragX_ = int(event->position().x());
  setCursor(Qt::ClosedHandCursor);
}

void CPlotWidget::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_) return;
  const int x = int(event->position().x());
  pan(lineAt(dragX_) - lineAt(x));
  dragX_ = x;
}

void CPlotWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  dragging_ = false;
  unsetCursor();
}

void CPlotWidget::mouseDoubleClickEvent(QMouseEvent*) { showAll(); }

void CPlotWidget::keyPressEvent(QKeyEvent* event) {
  const double span = viewHigh_ - viewLow_;
  const double center = (viewLow_ + viewHigh_) / 2;
  switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal: zoom(0.5, center); break;
    case Qt::Key_Minus: zoom(2, center); break;
    case Qt::Key_Left: pan(-span / 10); break;
    case Qt::Key_Right: pan(span / 10); break;
    case Qt::Key_Home: showAll(); break;
    default: QWidget::keyPressEvent(event);
  }
}
