// A one-line label that never asks for more room than it is given: a text
// wider than the label is drawn with an ellipsis in its middle, and the
// whole text is the tooltip. For the status bar's path, which would
// otherwise make the window wider than the screen.
#pragma once

#include <QString>
#include <QWidget>

class CElidedLabel : public QWidget {
  Q_OBJECT

 public:
  explicit CElidedLabel(QWidget* parent = nullptr);

  void setText(const QString& text);
  const QString& text() const { return text_; }
  // The text as drawn at the label's present width.
  QString shownText() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
};
