#include "repository/DialogUnits.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <algorithm>
#include <limits>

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

namespace {

// a * b / c in 64 bits, truncated toward zero and clamped to int: far
// beyond any screen, a value stays the largest int instead of wrapping.
int ScaledClamped(long long a, long long b, long long c) {
  const long long value = a * b / c;
  return static_cast<int>(
      std::clamp<long long>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

DialogRect PixelsToDialogUnits(int left, int top, int right, int bottom, DialogBaseUnits units) {
  DialogRect r;
  if (units.bx <= 0 || units.by <= 0) return r;
  r.x = ScaledClamped(left, 4, units.bx);
  r.y = ScaledClamped(top, 8, units.by);
  r.cx = ScaledClamped(static_cast<long long>(right) - left, 4, units.bx);
  r.cy = ScaledClamped(static_cast<long long>(bottom) - top, 8, units.by);
  return r;
}

QRect DialogUnitsToPixels(const DialogRect& rect, DialogBaseUnits units) {
  return QRect(ScaledClamped(rect.x, units.bx, 4), ScaledClamped(rect.y, units.by, 8),
               ScaledClamped(rect.cx, units.bx, 4), ScaledClamped(rect.cy, units.by, 8));
}

}  // namespace nsKORRepository
