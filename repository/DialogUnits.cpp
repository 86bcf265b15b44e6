/*
 * Measures a font to get its base units and scales rectangles between pixels and dialog units with
 * integer arithmetic.
 */
#include "repository/DialogUnits.h"

#include <QFontMetrics>
#include <QGuiApplication>

namespace nsKORRepository {

DialogBaseUnits DialogBaseUnitsOf(const QFont& font) {
  const QFontMetrics metrics(font);
  const int letters = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  DialogBaseUnits units;
  // A string 338 pixels wide gives 338 / 26 = 13, then 14 / 2 = 7, so an average of 6.5 rounds up.
  units.bx = (letters / 26 + 1) / 2;
  units.by = metrics.height();
  return units;
}

DialogBaseUnits SystemDialogBaseUnits() { return DialogBaseUnitsOf(QGuiApplication::font()); }

DialogRect PixelsToDialogUnits(int left, int top, int right, int bottom, DialogBaseUnits units) {
  DialogRect r;
  // Without usable base units the result is the all-zero rectangle, which also avoids dividing by
  // zero.
  if (units.bx <= 0 || units.by <= 0) return r;
  r.x = left * 4 / units.bx;
  r.y = top * 8 / units.by;
  // The width is scaled by itself, not as a difference of scaled edges: with bx 6, edges 8 and 42
  // give 34 * 4 / 6 = 22, where 28 - 5 would give 23.
  r.cx = (right - left) * 4 / units.bx;
  r.cy = (bottom - top) * 8 / units.by;
  return r;
}

QRect DialogUnitsToPixels(const DialogRect& rect, DialogBaseUnits units) {
  return QRect(rect.x * units.bx / 4, rect.y * units.by / 8, rect.cx * units.bx / 4, rect.cy * units.by / 8);
}

}  // namespace nsKORRepository
