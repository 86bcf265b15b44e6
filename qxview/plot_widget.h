// The plot: several fields of the stream's lines over the line number,
// drawn with QPainter from their min/max decimation, so that millions of
// points redraw at once. The wheel zooms the line axis around the mouse,
// dragging with the left button pans, Home (or a double click) shows
// everything again; the value axis always fits the values in view.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <vector>

#include "qxview/plot_decimation.h"

class QPainter;

class CPlotWidget : public QWidget {
  Q_OBJECT

 public:
  explicit CPlotWidget(QWidget* parent = nullptr);

  struct Field {
    QString name;
    PlotSeries series;
    QColor color;
  };

  void addField(const QString& name, PlotSeries series);
  void clearFields();
  const std::vector<Field>& fields() const { return fields_; }

  // The line range in view, [low, high).
  double viewLow() const { return viewLow_; }
  double viewHigh() const { return viewHigh_; }
  void setView(double low, double high);
  void showAll();
  // Zooms by `factor` (below 1 zooms in) around the line `center`.
  void zoom(double factor, double center);
  // Moves the view by `lines`.
  void pan(double lines);

  // Draws the plot into `area` of any paint device (the widget, an image,
  // an SVG file).
  void paintPlot(QPainter& painter, const QRect& area) const;

  // Write the plot as it is in view (at least 800 x 500 pixels); the file
  // appears complete or not at all.
  bool savePng(const QString& path) const;
  bool saveSvg(const QString& path) const;

 signals:
  void viewChanged(double low, double high);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QRect plotArea(const QRect& area, const QFontMetrics& metrics) const;
  double fullLow() const;
  double fullHigh() const;
  double lineAt(int x) const;

  std::vector<Field> fields_;
  double viewLow_ = 0;
  double viewHigh_ = 1;
  bool dragging_ = false;
  int dragX_ = 0;
  mutable std::vector<PlotColumn> columns_;  // scratch space of paintPlot
};
