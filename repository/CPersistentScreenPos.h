// Keeps a window's position across runs: SavePosition stores the window's
// normal geometry as four values (prefix + "Left", "Right", "Top",
// "Bottom", in pixels, right and bottom exclusive) in section "WindowPos"
// of the application's settings, and RestorePosition puts it back, fitted
// onto the window's screen.
#pragma once

#include <QString>

class QWidget;

namespace nsKORRepository {

class CPersistentScreenPos {
 public:
  static constexpr const char* kSection = "WindowPos";

  explicit CPersistentScreenPos(const QString& prefix = QString());
  virtual ~CPersistentScreenPos();

  // Puts the saved position back into the normal geometry of `window` (a
  // top-level window; anything else is left alone), keeping its state: a
  // maximised window stays maximised and gets it as its restored geometry.
  // Nothing happens while all four saved values are 0 (nothing was saved),
  // nor for a position no window can have (an empty or inverted rectangle,
  // or one off every screen).
  // A saved window wider or higher than the screen is cut to the screen's
  // size; one partly off the screen is moved back onto it, size unchanged.
  // Once the window is shown, its whole frame is kept on its screen's
  // available area, also where it took another size than was saved (at
  // another scale factor).
  void RestorePosition(QWidget* window) const;
  // Saves the normal geometry of `window`, so a maximised or minimised
  // window saves its restored position.
  void SavePosition(QWidget* window) const;

 private:
  QString m_left;
  QString m_right;
  QString m_top;
  QString m_bottom;
};

}  // namespace nsKORRepository
