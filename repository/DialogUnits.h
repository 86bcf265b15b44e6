// Dialog units: the font-relative measure in which dialog layouts are
// given. One horizontal unit is a quarter of the font's average character
// width (bx / 4 pixels), one vertical unit an eighth of its height (by / 8
// pixels). Every conversion between pixels and dialog units goes through
// these functions, so that layouts computed in one stay exact in the other.
#pragma once

#include <QFont>
#include <QRect>

namespace nsKORRepository {

// The base units of a font, in pixels: bx is the average width of the 52
// letters A-Z and a-z, rounded to the nearest pixel (the whole string's
// width / 26, plus 1, halved), and by is the font's height.
struct DialogBaseUnits {
  int bx = 0;
  int by = 0;
};
DialogBaseUnits DialogBaseUnitsOf(const QFont& font);
// The base units of the application's font, the font that dialogs and
// their controls are created in (the system font of the desktop half).
DialogBaseUnits SystemDialogBaseUnits();

// A rectangle in dialog units: position and size.
struct DialogRect {
  int x = 0;
  int y = 0;
  int cx = 0;
  int cy = 0;
};

// Pixels to dialog units, each value truncated toward zero:
// x = left * 4 / bx, y = top * 8 / by, cx = width * 4 / bx, cy = height * 8 / by.
// `pixels` is given by its left, top, right and bottom edges, right and
// bottom exclusive (right - left is the width). Each value is clamped to
// the range of int.
DialogRect PixelsToDialogUnits(int left, int top, int right, int bottom, DialogBaseUnits units);
// Dialog units back to pixels (truncated toward zero, clamped to int), as
// a QRect.
QRect DialogUnitsToPixels(const DialogRect& rect, DialogBaseUnits units);

}  // namespace nsKORRepository
