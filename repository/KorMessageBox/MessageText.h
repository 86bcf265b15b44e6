// The message of the box as lines: how it is measured and how it is drawn,
// in one place, so that the text fits the rectangle it was measured for.
//
// Lines break at word boundaries and at line feeds; a word that is wider
// than the line on its own (a long path, a run without blanks) breaks
// inside, so that no line is wider than the width asked for. Tabs stop
// every eight widths of "x"; "&" is shown as it is.
#pragma once

#include <QFont>
#include <QRect>
#include <QSize>
#include <QString>
#include <QTextLayout>

class QPainter;

namespace nsKORRepository {

class MessageText {
 public:
  MessageText(const QFont& font, const QString& text, int width);
  MessageText(const MessageText&) = delete;
  MessageText& operator=(const MessageText&) = delete;

  // The lines' extent: the widest line and the height of all of them.
  QSize Size() const { return m_size; }
  // Draws the lines from the top-left corner of `rect` in the painter's
  // pen; a line that does not fit wholly into the rectangle's height is
  // left out, with all below it.
  void Draw(QPainter& painter, const QRect& rect) const;

 private:
  QTextLayout m_layout;
  QSize m_size;
};

}  // namespace nsKORRepository
