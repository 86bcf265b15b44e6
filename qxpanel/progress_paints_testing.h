// Counts the paint events of the current progress window and its controls,
// for the tests and the front end's benchmark: install it as an event
// filter on the application.
#pragma once

#include <QEvent>
#include <QObject>
#include <QWidget>

#include "qxpanel/dlgprogress.h"

class PaintCounter : public QObject {
 public:
  int paints = 0;
  bool eventFilter(QObject* watched, QEvent* event) override {
    CDlgProgress* progress = CDlgProgress::current();
    if (event->type() == QEvent::Paint && progress && watched->isWidgetType() &&
        (watched == progress || progress->isAncestorOf(static_cast<QWidget*>(watched))))
      ++paints;
    return false;
  }
};
