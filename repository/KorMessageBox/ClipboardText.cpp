/*
 * Joins caption, message and button captions into one framed text with CR LF line ends.
 */
#include "repository/KorMessageBox/ClipboardText.h"

namespace nsKORRepository {

QString ClipboardText(const QString& caption, const QString& message, const QStringList& captions) {
  const QString crlf = QStringLiteral("\r\n");
  const QString separator = QString(27, QLatin1Char('-')) + crlf;
  QString text = separator + caption.left(999) + crlf + separator + message.left(3999) + crlf + separator;
  // The cut comes before the "&" is removed, so the marks count towards the 198.
  for (const QString& c : captions) text += c.left(198).remove(QLatin1Char('&')) + QStringLiteral("   ");
  return text + crlf + separator;
}

}  // namespace nsKORRepository
