// The layout of the message box: from measured sizes only (dialog base
// units, screen width, icon size, the wrapped message, the button texts'
// widths) to every control's rectangle and the box's size, in pixels and in
// dialog units. It creates no widget; the box's dialog is placed from its
// result.
//
// The two steps: MessageWrapWidth() gives the width at which the caller
// wraps and measures the message; LayOutMessageBox() takes that measured
// size and lays out the rest.
#pragma once

#include <QRect>
#include <QSize>
#include <array>
#include <cstdint>
#include <vector>

#include "repository/DialogUnits.h"
#include "repository/KorMessageBox/ButtonTexts.h"

namespace nsKORRepository {

// A rectangle by its edges, in pixels; right and bottom lie just outside it.
struct PixelRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  QRect ToQRect() const { return QRect(left, top, width(), height()); }
  bool operator==(const PixelRect&) const = default;
};

struct LayoutInput {
  DialogBaseUnits units;  // bx, by
  int screen_width = 0;
  uint32_t type = 0;               // the type flags: button set, icon bits, default button, Help, check box
  int options = 0;                 // the KMB_OPT_* bits in force (KMB_OPT_MODERN included when it applies)
  bool time_out = false;           // a time-out counts down: every button grows to show the count
  bool background_colour = false;  // the caller gave a colour for the message band
  bool has_icon = false;           // an icon was found
  QSize icon_size;                 // the icon's size; also what the icon bits keep free of the wrap width
  QSize message_size;              // the message measured at MessageWrapWidth()
  int line_height = 0;             // the one-line height of "My"
  // Text widths in the message font, access-key marks included: every
  // entry of the button text table, and the caller-defined captions, which
  // replace the button set when there are any.
  std::array<int, kButtonTextCount> text_widths{};
  std::vector<int> custom_widths;
  bool report = false;  // a Report button follows the row (and Help, with MB_HELP)
  // The tallest box the screen takes; 0: no limit. A message too long for
  // it loses the lines below what fits.
  int max_box_height = 0;
};

struct LaidOutControl {
  int number = 0;  // control number
  PixelRect pixels;
  DialogRect units;
};

struct LaidOutButton {
  int number = 0;         // control number: the result, or KMB_CTRL_HELP / KMB_CTRL_REPORT
  int text_index = -1;    // entry of the button text table, or -1 for a caller-defined button
  int custom_index = -1;  // index of the caller-defined caption, or -1
  PixelRect pixels;
  DialogRect units;
};

struct MessageBoxLayout {
  bool has_icon = false;
  LaidOutControl icon;                 // KMB_CTRL_ICON
  LaidOutControl message;              // KMB_CTRL_MESSAGE
  std::vector<LaidOutButton> buttons;  // left to right
  int default_button = 1;              // 1-based position in `buttons`
  bool has_check = false;
  int check_text_index = -1;
  LaidOutControl check;  // KMB_CTRL_CHECK
  // The message band, from the top to the message's bottom, has a brush of
  // its own (a background colour, or the window colour in the modern look).
  bool band = false;
  QSize box;         // in pixels
  DialogRect units;  // the box's size in dialog units (cx, cy; x and y are 0)
};

// a * b / c rounded to the nearest integer, halves away from zero.
int MulDivRound(int a, int b, int c);

// The width at which the message is wrapped: half the screen + 80 (the
// modern look: half the screen - 10), a third of it with KMB_OPT_NARROW,
// less the icon's width + 16 when the type has icon bits.
int MessageWrapWidth(const LayoutInput& input);

// The layout; when the box would be taller than input.max_box_height, the
// message's height is cut by whole lines (down to one) until it fits.
MessageBoxLayout LayOutMessageBox(const LayoutInput& input);

}  // namespace nsKORRepository
