// The plot: several fields of the stream's lines over the line number or
// over a time column, drawn with QPainter from their min/max decimation, so
// that millions of points redraw at once. Each field has its value axis on
// the left or on the right, and may be hidden. The wheel zooms the x axis
// around the mouse, dragging with the left button pans, Home shows
// everything again; each value axis always fits the values in view. The
// mouse shows the values under it; a click picks the nearest point's line
// (lineActivated).
#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <vector>

#include "qxview/plot_series.h"
#include "qxview/plot_x_axis.h"

class QPainter;
struct PlotColumn;

class CPlotWidget : public QWidget {
  Q_OBJECT

 public:
  explicit CPlotWidget(QWidget* parent = nullptr);
  ~CPlotWidget() override;

  struct Field {
    QString name;
    PlotSeries series;
    QColor color;
    bool rightAxis = false;
    bool visible = true;
  };

  // Adds a field (shown in view at once); returns its number.
  int addField(const QString& name, PlotSeries series, bool rightAxis = false);
  void removeField(int field);
  void clearFields();
  void setFieldVisible(int field, bool visible);
  void setFieldRightAxis(int field, bool right);
  const std::vector<Field>& fields() const { return fields_; }

  // The x axis (line numbers with no breaks until set); the view shows
  // everything afterwards. `title` names it under the axis.
  void setXAxis(PlotXAxis axis, const QString& title);
  const PlotXAxis& xAxis() const { return axis_; }

  // The text of a field's value at a point for the read-out; by default
  // pointText().
  void setValueText(std::function<QString(int field, size_t point)> text) { valueText_ = std::move(text); }
  // A plotted value with 7 significant digits.
  static QString pointText(float value) { return QString::number(double(value), 'g', 7); }

  // The x range in view, [low, high): line numbers or time-axis positions.
  double viewLow() const { return viewLow_; }
  double viewHigh() const { return viewHigh_; }
  void setView(double low, double high);
  void showAll();
  // Zooms by `factor` (below 1 zooms in) around the axis position `center`.
  void zoom(double factor, double center);
  // Moves the view by `distance` on the x axis.
  void pan(double distance);

  // Draws the plot into `area` of any paint device (the widget, an image,
  // an SVG file).
  void paintPlot(QPainter& painter, const QRect& area) const;
  // The area the curves take within `area` when drawn there.
  QRect curveArea(const QRect& area) const;

  // The line of the visible point nearest to widget position `at`; false
  // when no point is in view.
  bool lineNear(const QPoint& at, quint64* line) const;

  // What the mouse at widget position `at` shows: the line (and time) of
  // the nearest point, then each visible field's value there.
  QStringList readOutAt(const QPoint& at) const;

  // Write the plot as it is in view (at least 800 x 500 pixels); the file
  // appears complete or not at all. False, with `error` saying what and
  // why ("Cannot write <path>: <reason>"), when it cannot be written.
  bool savePng(const QString& path, QString* error) const;
  bool saveSvg(const QString& path, QString* error) const;

 signals:
  void viewChanged(double low, double high);
  // A click on the plot picked the point of this stream line.
  void lineActivated(quint64 line);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  struct Layout;
  Layout layout(const QRect& area, const QFontMetrics& metrics) const;
  double fullLow() const;
  double fullHigh() const;
  // The axis position at widget column `x` with the curves in `plot`.
  double positionAt(const QRect& plot, int x) const;
  // The visible point nearest to axis position `position` of each field
  // that has one within a few pixels, with the curves in `plot`.
  struct Near {
    int field;
    size_t point;
  };
  std::vector<Near> pointsNear(const QRect& plot, double position) const;
  // Where a field's point is drawn in `lay`.
  QPointF pointPixel(const Layout& lay, const Field& f, size_t point) const;
  QStringList readOut(const std::vector<Near>& near) const;
  void paintReadOut(QPainter& painter) const;

  std::vector<Field> fields_;
  PlotXAxis axis_;
  QString axisTitle_;
  std::function<QString(int, size_t)> valueText_;
  double viewLow_ = 0;
  double viewHigh_ = 1;
  bool dragging_ = false;
  bool moved_ = false;
  QPoint pressAt_;
  int dragX_ = 0;
  QPoint hover_{-1, -1};
  mutable std::vector<PlotColumn> columns_;  // scratch space of paintPlot
};
