// The plain-text copy of a box that Ctrl+C puts on the clipboard:
//
//   ---------------------------      (27 "-", every line ends in CR LF)
//   caption                          (at most 999 characters)
//   ---------------------------
//   message                          (at most 3,999 characters)
//   ---------------------------
//   OK   Cancel                      (each push-button-class control's
//   ---------------------------       caption, at most 198 characters,
//                                     "&" removed, then three blanks)
#pragma once

#include <QString>
#include <QStringList>

namespace nsKORRepository {

// `captions` are the captions of the buttons, Help, Report and the check
// box, in creation order.
QString ClipboardText(const QString& caption, const QString& message, const QStringList& captions);

}  // namespace nsKORRepository
