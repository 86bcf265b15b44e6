/*
 * Draws the curves of several fields over one x axis with a value axis on each side, lets the user
 * zoom, pan and pick points, and saves the picture. The view, viewLow_ to viewHigh_ in axis
 * positions, is the state everything hangs on: zooming, panning and field changes all reach it
 * through setView(), which limits it, repaints and signals. Painting and mouse handling each
 * compute the layout afresh from the current view and fields, so both work with the same pixels.
 * The saved pictures go through the same paintPlot() as the screen, without the read-out.
 */
#include "qxview/plot_widget.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QSaveFile>
#include <QSvgGenerator>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "qxview/plot_decimation.h"
#include "qxview/plot_ticks.h"

namespace {

const QColor kPalette[] = {QColor(0x1f, 0x77, 0xb4), QColor(0xd6, 0x27, 0x28), QColor(0x2c, 0xa0, 0x2c),
                           QColor(0xff, 0x7f, 0x0e), QColor(0x94, 0x67, 0xbd), QColor(0x8c, 0x56, 0x4b)};

// Width of the colour bar in front of a legend text.
constexpr int kLegendMark = 16;
constexpr int kClickSlack = 4;   // pixels a click may move and stay a click
constexpr int kNearPixels = 10;  // how far to the side the mouse finds a point

// One side's value range and ticks. `used` is set once a visible field has values in view; until
// then the range is only a default.
struct ValueAxis {
  bool used = false;
  double low = 0;
  double high = 1;
  std::vector<PlotTick> ticks;
  int labelWidth = 0;
};

}  // namespace

// Where everything goes for one area, font and view. It is not stored, because value ranges and
// label widths change with each view.
struct CPlotWidget::Layout {
  QRect plot;
  struct LegendEntry {
    // Index into fields_; hidden fields have no entry, so it can differ from the entry's own
    // place.
    int field;
    QRect box;
    QString text;
  };
  std::vector<LegendEntry> legend;
  ValueAxis left, right;
  std::vector<PlotTick> xTicks;
};

CPlotWidget::CPlotWidget(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setMinimumSize(200, 150);
  setAutoFillBackground(false);
  // Spares Qt clearing the background, which holds only while paintPlot() starts by filling the
  // whole area.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Without it, moves with no button pressed would not arrive and the read-out would not follow
  // the mouse.
  setMouseTracking(true);
  axisTitle_ = tr("line");
}

CPlotWidget::~CPlotWidget() = default;

// Adds a field and shows the full range again. The returned index holds until a field before it is
// removed or all are cleared.
int CPlotWidget::addField(const QString& name, PlotSeries series, bool rightAxis) {
  // The first colour no field has, so that a removed field's colour comes
  // back before any is used twice.
  QColor color = kPalette[fields_.size() % std::size(kPalette)];
  for (const QColor& c : kPalette) {
    if (std::none_of(fields_.begin(), fields_.end(), [&](const Field& f) { return f.color == c; })) {
      color = c;
      break;
    }
  }
  fields_.push_back(Field{name, std::move(series), color, rightAxis, true});
  showAll();
  return int(fields_.size()) - 1;
}

void CPlotWidget::removeField(int field) {
  if (field < 0 || size_t(field) >= fields_.size()) return;
  // Fields after this one move down by one index.
  fields_.erase(fields_.begin() + field);
  showAll();
}

void CPlotWidget::clearFields() {
  fields_.clear();
  showAll();
}

void CPlotWidget::setFieldVisible(int field, bool visible) {
  if (field < 0 || size_t(field) >= fields_.size()) return;
  fields_[size_t(field)].visible = visible;
  // The x view stays; legend and value axes follow at the next paint, since layout() skips hidden
  // fields.
  update();
}

void CPlotWidget::setFieldRightAxis(int field, bool right) {
  if (field < 0 || size_t(field) >= fields_.size()) return;
  fields_[size_t(field)].rightAxis = right;
  update();
}

void CPlotWidget::setXAxis(PlotXAxis axis, const QString& title) {
  axis_ = std::move(axis);
  axisTitle_ = title;
  // Positions of the old axis mean nothing on the new one, so the view starts over.
  showAll();
}

// The lowest first position of the fields, hidden ones included, so hiding a field does not change
// how far one can pan. Without points it is 0.
double CPlotWidget::fullLow() const {
  double low = 0;
  bool any = false;
  for (const Field& f : fields_) {
    if (f.series.empty()) continue;
    const double p = axis_.position(f.series.line(0));
    low = any ? std::min(low, p) : p;
    any = true;
  }
  return low;
}

// One past the last point, because the view leaves out its upper end.
double CPlotWidget::fullHigh() const {
  double high = 1;
  for (const Field& f : fields_)
    if (!f.series.empty()) high = std::max(high, axis_.position(f.series.line(f.series.size() - 1)) + 1);
  return high;
}

void CPlotWidget::setView(double low, double high) {
  const double full_low = fullLow();
  // At least one unit wide, as std::clamp needs its lower bound not above its upper one.
  const double full_high = std::max(fullHigh(), full_low + 1);
  double span = std::clamp(high - low, 1.0, full_high - full_low);
  // Moves the view back inside without changing its span: with 0 to 100 in full, a request for 90
  // to 110 becomes 80 to 100.
  low = std::clamp(low, full_low, full_high - span);
  // An unchanged view neither repaints nor signals.
  if (low == viewLow_ && low + span == viewHigh_) return;
  viewLow_ = low;
  viewHigh_ = low + span;
  update();
  emit viewChanged(viewLow_, viewHigh_);
}

void CPlotWidget::showAll() {
  // A real view is at least 1 wide, so an empty one differs from whatever setView() computes. The
  // repaint is needed even at the same range, because the fields may have changed.
  viewLow_ = viewHigh_ = -1;  // forces the update
  setView(fullLow(), fullHigh());
}

// Scales both distances from `center`, which so keeps its place on screen: 0 to 100 around 25 with
// factor 0.5 becomes 12.5 to 62.5, with 25 still a quarter in. At the ends of the data setView()
// may shift it.
void CPlotWidget::zoom(double factor, double center) {
  const double low = center - (center - viewLow_) * factor;
  const double high = center + (viewHigh_ - center) * factor;
  setView(low, high);
}

void CPlotWidget::pan(double distance) { setView(viewLow_ + distance, viewHigh_ + distance); }

// The order matters: the legend's rows fix the height, the height the number of value ticks, their
// labels the side margins, and the remaining width the number of x ticks.
CPlotWidget::Layout CPlotWidget::layout(const QRect& area, const QFontMetrics& metrics) const {
  Layout out;
  const int rowHeight = metrics.height();
  // The legend in rows above the curves.
  int x = area.left() + 8, y = area.top() + 4;
  for (size_t i = 0; i < fields_.size(); ++i) {
    const Field& f = fields_[i];
    if (!f.visible) continue;
    const QString text = f.rightAxis ? tr("%1 (right)").arg(f.name) : f.name;
    const int width = kLegendMark + 6 + metrics.horizontalAdvance(text);
    // The first entry of a row stays there however wide it is, so no row is left empty.
    if (x > area.left() + 8 && x + width > area.right() - 8) {
      x = area.left() + 8;
      y += rowHeight + 2;
    }
    out.legend.push_back(Layout::LegendEntry{int(i), QRect(x, y, width, rowHeight), text});
    x += width + 16;
  }
  const int top = out.legend.empty() ? area.top() + rowHeight / 2 + 4 : y + rowHeight + 6;
  // Room for three text rows below: the labels, their details and the axis title.
  const int bottom = area.bottom() - (rowHeight * 3 + 6);
  const int height = std::max(0, bottom - top);

  // Each side's values in view: the extremes straight from the levels.
  for (const Field& f : fields_) {
    if (!f.visible || f.series.empty()) continue;
    const size_t begin = f.series.lowerBound(axis_.lineAtOrAfter(viewLow_));
    const size_t end = f.series.lowerBound(axis_.lineAtOrAfter(viewHigh_));
    float low, high;
    // A field without values in this part must not widen the axis.
    if (!f.series.range(begin, end, &low, &high)) continue;
    ValueAxis& side = f.rightAxis ? out.right : out.left;
    side.low = side.used ? std::min(side.low, double(low)) : low;
    side.high = side.used ? std::max(side.high, double(high)) : high;
    side.used = true;
  }
  const int tickCount = std::max(2, height / (rowHeight * 2));
  for (ValueAxis* side : {&out.left, &out.right}) {
    // Opens up a flat range, which would leave nothing to divide by: a constant 5 gets an axis
    // from 4 to 6.
    if (!(side->high > side->low)) {
      side->low -= 1;
      side->high += 1;
    } else {
      const double margin = (side->high - side->low) * 0.05;
      side->low -= margin;
      side->high += margin;
    }
    // The left axis gets ticks even without a field, since the grid lines come from it.
    if (!side->used && side == &out.right) continue;
    side->ticks = valueTicks(side->low, side->high, tickCount);
    for (const PlotTick& t : side->ticks)
      side->labelWidth = std::max(side->labelWidth, metrics.horizontalAdvance(t.label));
  }
  // Room for at least four digits, so the plot's edge does not jump while the labels are short.
  const int left = area.left() + std::max(out.left.labelWidth, metrics.horizontalAdvance(QStringLiteral("0000"))) + 10;
  const int right = area.right() - (out.right.used ? out.right.labelWidth + 10 : 12);
  out.plot = QRect(QPoint(left, top), QPoint(right, top + height));

  // Time labels are wider than line numbers.
  const int labelWidth =
      metrics.horizontalAdvance(axis_.timed() ? QStringLiteral("00:00:00.000") : QStringLiteral("00000000"));
  // The 24 pixels are the gap between labels: a width of 800 with labels of 60 asks for 9 ticks.
  const int xCount = std::max(2, out.plot.width() / (labelWidth + 24));
  out.xTicks = axis_.timed() ? timeTicks(axis_, viewLow_, viewHigh_, xCount) : lineTicks(viewLow_, viewHigh_, xCount);
  return out;
}

QRect CPlotWidget::curveArea(const QRect& area) const { return layout(area, fontMetrics()).plot; }

// The reverse of paintPlot()'s xPixel. An x outside the plot gives a position outside the view,
// which a drag past the edge relies on.
double CPlotWidget::positionAt(const QRect& plot, int x) const {
  if (plot.width() <= 0) return viewLow_;
  return viewLow_ + (viewHigh_ - viewLow_) * double(x - plot.left()) / plot.width();
}

// Paints everything but the read-out into `area`, with the widget's font, palette and view. Any
// painter will do, so screen, PNG and SVG share it.
void CPlotWidget::paintPlot(QPainter& painter, const QRect& area) const {
  painter.fillRect(area, palette().color(QPalette::Base));
  painter.setFont(font());
  const QFontMetrics metrics = painter.fontMetrics();
  const Layout lay = layout(area, metrics);
  const QRect& plot = lay.plot;
  // Too small for curves; only the background is left.
  if (plot.width() < 2 || plot.height() < 2) return;
  const QColor text = palette().color(QPalette::Text);
  const QPen grid(palette().color(QPalette::Midlight), 0, Qt::DotLine);
  const int width = plot.width();
  const auto xPixel = [&](double p) { return plot.left() + (p - viewLow_) / (viewHigh_ - viewLow_) * width; };

  // Grid and value labels: the left axis sets the grid, the right one only
  // its labels.
  for (const ValueAxis* side : {&lay.left, &lay.right}) {
    if (side->ticks.empty()) continue;
    const bool isLeft = side == &lay.left;
    for (const PlotTick& t : side->ticks) {
      // QRect's bottom() is the last row inside, so height - 1 puts `high` exactly on the top row.
      const double y = plot.bottom() - (t.position - side->low) / (side->high - side->low) * (plot.height() - 1);
      if (isLeft) {
        painter.setPen(grid);
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
      }
      painter.setPen(text);
      const QRectF box =
          isLeft
              ? QRectF(area.left(), y - metrics.height() / 2.0, plot.left() - area.left() - 6, metrics.height())
              : QRectF(plot.right() + 6, y - metrics.height() / 2.0, area.right() - plot.right() - 6, metrics.height());
      painter.drawText(box, (isLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter, t.label);
    }
  }
  // The x labels, left out where they would run into the one before.
  double lastRight = -1e9;
  for (const PlotTick& t : lay.xTicks) {
    const double x = xPixel(t.position);
    painter.setPen(grid);
    painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
    const int labelWidth = std::max(metrics.horizontalAdvance(t.label), metrics.horizontalAdvance(t.detail));
    // The grid line is already drawn, so only the text is dropped; lastRight keeps the last label
    // that was painted.
    if (x - labelWidth / 2.0 < lastRight + 6) continue;
    lastRight = x + labelWidth / 2.0;
    painter.setPen(text);
    const QRectF box(x - labelWidth / 2.0 - 2, plot.bottom() + 3, labelWidth + 4, metrics.height());
    painter.drawText(box, Qt::AlignHCenter | Qt::AlignTop, t.label);
    if (!t.detail.isEmpty())
      painter.drawText(box.translated(0, metrics.height()), Qt::AlignHCenter | Qt::AlignTop, t.detail);
  }
  painter.setPen(text);
  painter.drawText(QRectF(plot.left(), plot.bottom() + 3 + 2 * metrics.height(), width, metrics.height()),
                   Qt::AlignHCenter | Qt::AlignTop, axisTitle_);
  // Where a time axis starts its clock again: a dashed line.
  if (axis_.timed()) {
    const std::vector<PlotXAxis::Stretch> stretches = axis_.stretches(viewLow_, viewHigh_);
    painter.setPen(QPen(palette().color(QPalette::Dark), 0, Qt::DashLine));
    // Starts at 1, since the first stretch begins with the view and not with a restart of the
    // clock.
    for (size_t s = 1; s < stretches.size(); ++s) {
      const double x = xPixel(stretches[s].axisLow);
      painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
    }
  }
  painter.setPen(text);
  painter.drawRect(plot.adjusted(0, 0, -1, -1));

  // The fields: per column a vertical stroke from min to max, joined to
  // the next column from last to first value, broken where a piece ends.
  painter.save();
  // Applies to the curves only; restore() lifts it before the legend, which lies outside the plot.
  painter.setClipRect(plot);
  QPolygonF line;
  const auto flush = [&] {
    if (line.size() == 1) {
      painter.drawEllipse(line.front(), 1.5, 1.5);
    } else if (line.size() > 1) {
      painter.drawPolyline(line);
    }
    line.clear();
  };
  for (const Field& f : fields_) {
    if (!f.visible) continue;
    const ValueAxis& side = f.rightAxis ? lay.right : lay.left;
    const double scale = (plot.height() - 1) / (side.high - side.low);
    const auto yPixel = [&](float v) { return plot.bottom() - (double(v) - side.low) * scale; };
    painter.setPen(QPen(f.color, 0));
    // columns_ is a buffer refilled for each field.
    decimate(f.series, axis_, viewLow_, viewHigh_, width, &columns_);
    for (const PlotColumn& col : columns_) {
      // Draws what is gathered so far, so that no stroke bridges the gap to the new piece.
      if (col.startsPiece) flush();
      const double x = plot.left() + col.column + 0.5;
      line << QPointF(x, yPixel(col.first));
      if (col.min != col.max) {
        // Visits the extremes in the curve's direction to avoid doubling back: first 2, min 1, max
        // 9, last 8 runs 2, 1, 9, 8, while first 8 and last 2 run 8, 9, 1, 2.
        const bool rising = col.first <= col.last;
        line << QPointF(x, yPixel(rising ? col.min : col.max)) << QPointF(x, yPixel(rising ? col.max : col.min));
      }
      line << QPointF(x, yPixel(col.last));
    }
    // The last piece has no successor to draw it, and must go out before the pen takes the next
    // field's colour.
    flush();
  }
  painter.restore();

  // The legend, above the curves.
  for (const Layout::LegendEntry& e : lay.legend) {
    const Field& f = fields_[size_t(e.field)];
    painter.fillRect(QRect(e.box.left(), e.box.center().y() - 1, kLegendMark, 3), f.color);
    painter.setPen(text);
    painter.drawText(e.box.adjusted(kLegendMark + 6, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, e.text);
  }
  if (fields_.empty()) {
    painter.drawText(plot, Qt::AlignCenter | Qt::TextWordWrap,
                     tr("No field plotted. Choose one with Plot > Add Field."));
  }
}

// Finds for each visible field the point nearest to `position` along the x axis. A field without
// one close enough is left out.
std::vector<CPlotWidget::Near> CPlotWidget::pointsNear(const QRect& plot, double position) const {
  std::vector<Near> out;
  // Points more than a few pixels to the side are not under the mouse.
  const int width = std::max(1, plot.width());
  // The pixel reach in axis units: a view of 1000 over 500 pixels gives 20.
  const double reach = kNearPixels * (viewHigh_ - viewLow_) / width;
  const uint64_t line = axis_.lineAtOrAfter(position);
  for (size_t i = 0; i < fields_.size(); ++i) {
    const Field& f = fields_[i];
    if (!f.visible || f.series.empty()) continue;
    // Past the last point lowerBound() gives the size, so the last point is taken instead.
    size_t p = std::min(f.series.lowerBound(line), f.series.size() - 1);
    // The search lands at or after the position; the point before it may be closer.
    if (p > 0 && std::fabs(axis_.position(f.series.line(p - 1)) - position) <
                     std::fabs(axis_.position(f.series.line(p)) - position))
      --p;
    const double at = axis_.position(f.series.line(p));
    // The nearest point can lie just outside the view, where nothing is drawn to point at.
    if (at < viewLow_ || at >= viewHigh_ || std::fabs(at - position) > reach) continue;
    out.push_back(Near{int(i), p});
  }
  return out;
}

// Uses paintPlot()'s mapping, so that rings and clicks match the curves; `lay` must come from the
// current view.
QPointF CPlotWidget::pointPixel(const Layout& lay, const Field& f, size_t point) const {
  const ValueAxis& side = f.rightAxis ? lay.right : lay.left;
  return QPointF(
      lay.plot.left() + (axis_.position(f.series.line(point)) - viewLow_) / (viewHigh_ - viewLow_) * lay.plot.width(),
      lay.plot.bottom() - (f.series.value(point) - side.low) / (side.high - side.low) * (lay.plot.height() - 1));
}

// Picks among the fields' nearest points the one closest in both directions. Only the sideways
// distance is limited, so a click far above a lone point still finds it. Without a point, `line`
// is left as it was.
bool CPlotWidget::lineNear(const QPoint& at, quint64* line) const {
  const Layout lay = layout(rect(), fontMetrics());
  if (!lay.plot.contains(at)) return false;
  const std::vector<Near> near = pointsNear(lay.plot, positionAt(lay.plot, at.x()));
  double best = 1e300;
  for (const Near& n : near) {
    const Field& f = fields_[size_t(n.field)];
    const QPointF p = pointPixel(lay, f, n.point);
    const double distance = std::hypot(p.x() - at.x(), p.y() - at.y());
    if (distance < best) {
      best = distance;
      *line = f.series.line(n.point);
    }
  }
  return best < 1e300;
}

// The heading names the first field's point only; the points of other fields may sit on
// neighbouring lines.
QStringList CPlotWidget::readOut(const std::vector<Near>& near) const {
  QStringList rows;
  if (near.empty()) return rows;
  const Field& first = fields_[size_t(near.front().field)];
  const uint32_t line = first.series.line(near.front().point);
  rows << (axis_.timed() ? tr("%1 (line %2)").arg(clockText(axis_, axis_.clockAt(axis_.position(line)))).arg(line)
                         : tr("line %1").arg(line));
  for (const Near& n : near) {
    const Field& f = fields_[size_t(n.field)];
    // A set valueText_ decides how values read; pointText() stands in without one.
    const QString value = valueText_ ? valueText_(n.field, n.point) : pointText(f.series.value(n.point));
    rows << tr("%1: %2").arg(f.name, value);
  }
  return rows;
}

QStringList CPlotWidget::readOutAt(const QPoint& at) const {
  const QRect plot = curveArea(rect());
  if (!plot.contains(at)) return {};
  return readOut(pointsNear(plot, positionAt(plot, at.x())));
}

void CPlotWidget::paintReadOut(QPainter& painter) const {
  const Layout lay = layout(rect(), painter.fontMetrics());
  // A press hides the read-out until the button is released, even if the mouse does not move.
  if (!lay.plot.contains(hover_) || dragging_) return;
  const std::vector<Near> near = pointsNear(lay.plot, positionAt(lay.plot, hover_.x()));
  if (near.empty()) return;
  const QStringList rows = readOut(near);
  painter.setPen(QPen(palette().color(QPalette::Dark), 0, Qt::DashLine));
  painter.drawLine(QPoint(hover_.x(), lay.plot.top()), QPoint(hover_.x(), lay.plot.bottom()));
  for (const Near& n : near) {
    const Field& f = fields_[size_t(n.field)];
    painter.setPen(QPen(f.color, 2));
    painter.drawEllipse(pointPixel(lay, f, n.point), 3, 3);
  }
  const QFontMetrics metrics = painter.fontMetrics();
  int textWidth = 0;
  for (const QString& r : rows) textWidth = std::max(textWidth, metrics.horizontalAdvance(r));
  QRect box(hover_.x() + 12, lay.plot.top() + 4, textWidth + 12, int(rows.size()) * metrics.height() + 8);
  // Flips the box to the mouse's left where it would run over the plot's edge.
  if (box.right() > lay.plot.right()) box.moveRight(hover_.x() - 12);
  painter.setPen(palette().color(QPalette::Dark));
  // Set only after the rings, which would otherwise be filled.
  painter.setBrush(palette().color(QPalette::ToolTipBase));
  painter.drawRect(box);
  painter.setPen(palette().color(QPalette::ToolTipText));
  for (int i = 0; i < rows.size(); ++i)
    painter.drawText(QRect(box.left() + 6, box.top() + 4 + i * metrics.height(), textWidth, metrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, rows[i]);
}

void CPlotWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintPlot(painter, rect());
  // leaveEvent() sets x to -1 to say that the mouse is elsewhere.
  if (hover_.x() >= 0) paintReadOut(painter);
}

namespace {

// The failure of a picture's save file: what and why.
bool cannotWrite(const QSaveFile& file, QString* error) {
  *error = CPlotWidget::tr("Cannot write %1: %2").arg(file.fileName(), file.errorString());
  // Lets callers report and return the failure in one statement.
  return false;
}

}  // namespace

bool CPlotWidget::savePng(const QString& path, QString* error) const {
  // At least 800 by 500, however small the widget. The image starts uninitialised, and paintPlot()
  // fills all of it.
  QImage image(size().expandedTo(QSize(800, 500)), QImage::Format_ARGB32);
  QPainter painter(&image);
  paintPlot(painter, image.rect());
  painter.end();
  QSaveFile file(path);
  // QSaveFile replaces the target only in commit(), so a failed save leaves an existing file as it
  // was.
  if (file.open(QIODevice::WriteOnly) && image.save(&file, "PNG") && file.commit()) return true;
  return cannotWrite(file, error);
}

bool CPlotWidget::saveSvg(const QString& path, QString* error) const {
  const QSize svgSize = size().expandedTo(QSize(800, 500));
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return cannotWrite(file, error);
  QSvgGenerator generator;
  generator.setOutputDevice(&file);
  generator.setSize(svgSize);
  generator.setViewBox(QRect(QPoint(0, 0), svgSize));
  generator.setTitle(tr("Plot"));
  QPainter painter;
  if (!painter.begin(&generator)) return cannotWrite(file, error);
  paintPlot(painter, QRect(QPoint(0, 0), svgSize));
  // The generator completes the document when painting ends, so end() must come before commit().
  if (painter.end() && file.commit()) return true;
  return cannotWrite(file, error);
}

void CPlotWidget::wheelEvent(QWheelEvent* event) {
  const double steps = event->angleDelta().y() / 120.0;
  if (steps == 0) return;
  // One wheel notch is 120 units and shrinks the view to 0.8 of its span, two to 0.64; fractions
  // from fine wheels work as well. The position under the mouse stays put.
  zoom(std::pow(0.8, steps), positionAt(curveArea(rect()), int(event->position().x())));
  event->accept();
}

// Starts what may become a click or a drag; moved_ decides which at the release.
void CPlotWidget::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  dragging_ = true;
  moved_ = false;
  pressAt_ = event->position().toPoint();
  dragX_ = pressAt_.x();
}

void CPlotWidget::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (!dragging_) {
    hover_ = at;
    update();
    return;
  }
  // Once past the slack the drag goes on, even if the mouse comes back to where it was pressed.
  if (!moved_ && (at - pressAt_).manhattanLength() <= kClickSlack) return;
  if (!moved_) {
    moved_ = true;
    setCursor(Qt::ClosedHandCursor);
  }
  const QRect plot = curveArea(rect());
  // Moves the view against the mouse, so the curves follow it. The first step starts from the
  // press and so includes the slack.
  pan(positionAt(plot, dragX_) - positionAt(plot, at.x()));
  dragX_ = at.x();
}

void CPlotWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !dragging_) return;
  dragging_ = false;
  unsetCursor();
  quint64 line = 0;
  if (!moved_ && lineNear(event->position().toPoint(), &line)) emit lineActivated(line);
  // hover_ stood still during the drag, so the read-out needs the new place.
  hover_ = event->position().toPoint();
  update();
}

void CPlotWidget::leaveEvent(QEvent*) {
  hover_ = QPoint(-1, -1);
  update();
}

void CPlotWidget::keyPressEvent(QKeyEvent* event) {
  const double span = viewHigh_ - viewLow_;
  const double center = (viewLow_ + viewHigh_) / 2;
  switch (event->key()) {
    case Qt::Key_Plus:
    // On many keyboards this is the plus key without Shift.
    case Qt::Key_Equal: zoom(0.5, center); break;
    case Qt::Key_Minus: zoom(2, center); break;
    case Qt::Key_Left: pan(-span / 10); break;
    case Qt::Key_Right: pan(span / 10); break;
    case Qt::Key_Home: showAll(); break;
    // Keys not used here go on to the base class, which lets the parent widget have them.
    default: QWidget::keyPressEvent(event);
  }
}
