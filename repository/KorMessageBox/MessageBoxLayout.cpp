/*
 * Turns measured sizes into the rectangles of the box, its icon, message, buttons and check box.
 * MessageWrapWidth() comes first, because the message size passed to LayOutMessageBox() has to be
 * measured at that width. LayOutMessageBox() then runs LayOutOnce(), and runs it a second time
 * with a shorter message when the box came out too tall. Each pass works from top to bottom in
 * pixels and converts to dialog units only at the end, so the units follow the final pixels.
 * Nothing is kept between calls.
 */
#include "repository/KorMessageBox/MessageBoxLayout.h"

#include <algorithm>
#include <cstdlib>

#include "repository/KorMessageBox/ButtonSets.h"
#include "repository/KorMessageBox/KorMessageBoxFlags.h"

namespace nsKORRepository {

namespace {

bool Modern(const LayoutInput& input) { return (input.options & KMB_OPT_MODERN) != 0; }

DialogRect Units(const PixelRect& r, DialogBaseUnits units) {
  return PixelsToDialogUnits(r.left, r.top, r.right, r.bottom, units);
}

}  // namespace

// The 64-bit product cannot overflow. Division truncates toward zero, so the remainder decides
// whether to step one further out: 12 * 13 / 8 is 19 remainder 4, and 2 * 4 >= 8 makes it 20. c
// must not be 0.
int MulDivRound(int a, int b, int c) {
  const long long product = static_cast<long long>(a) * b;
  long long quotient = product / c;
  const long long remainder = product % c;
  if (2 * std::llabs(remainder) >= std::llabs(c)) quotient += ((product < 0) != (c < 0)) ? -1 : 1;
  return static_cast<int>(quotient);
}

int MessageWrapWidth(const LayoutInput& input) {
  int width = Modern(input) ? input.screen_width / 2 - 10 : input.screen_width / 2 + 80;
  if (input.options & KMB_OPT_NARROW) width = input.screen_width / 3;
  // Goes by the type's icon bits, not has_icon, so the room is given up even when no icon was
  // found. It also applies to the narrow width: 341 - 48 = 293.
  if (input.type & MB_ICONMASK) width -= input.icon_size.width() + 16;
  return width;
}

namespace {

MessageBoxLayout LayOutOnce(const LayoutInput& input) {
  const int bx = input.units.bx;
  const int by = input.units.by;
  const bool modern = Modern(input);
  MessageBoxLayout layout;

  // Button and check box sizes; the count-down widens every button.
  int button_width = MulDivRound(38, bx, 4);
  int button_height = MulDivRound(12, by, 8);
  if (modern) {
    // Base and extra are rounded separately: with by 13 the height is 20 + 2 = 22, where 13 units
    // in one step would give 21.
    button_width += MulDivRound(6, bx, 4);
    button_height += MulDivRound(1, by, 8);
  }
  const int countdown_width = MulDivRound(13, bx, 4);
  const int check_height = MulDivRound(10, by, 8);
  const auto width_of_text = [&](int text_width) {
    // The count-down is added after the minimum is applied, so a button at minimum width grows
    // too: 57 + 20 = 77.
    return std::max(text_width + 20, button_width) + (input.time_out ? countdown_width : 0);
  };

  // The message, and the icon to its left.
  const int w = input.message_size.width();
  const int h = input.message_size.height();
  PixelRect message{16, modern ? 32 : 16, w + 28, modern ? h + 61 : h + 29};
  int box_width = modern ? w + 44 : w + 28;
  layout.has_icon = input.has_icon;
  if (input.has_icon) {
    const int m = modern ? 24 : 8;
    layout.icon.number = KMB_CTRL_ICON;
    layout.icon.pixels = {m, m, m + input.icon_size.width() + 2, m + input.icon_size.height() + 2};
    message.left += m + input.icon_size.width();
    message.right += m + input.icon_size.width();
    box_width = message.right + m;
    // A single line keeps its lower top beside the icon; a taller message moves up level with it.
    // The bottom is changed first because the shift is computed from the old top.
    if (modern && h > input.line_height) {
      message.bottom -= message.top - m;
      message.top = m;
    }
  }
  layout.message.number = KMB_CTRL_MESSAGE;
  layout.message.pixels = message;
  layout.band = input.background_colour || modern;
  const bool right_buttons = modern || (input.options & KMB_OPT_RIGHT_BUTTONS);

  // The row: the set or the caller-defined buttons, then Help and Report.
  std::vector<int> widths;
  if (!input.custom_widths.empty()) {
    for (size_t i = 0; i < input.custom_widths.size() && i < kMaxCustomButtons; ++i) {
      LaidOutButton button;
      button.number = KMB_ID_CUSTOM1 + static_cast<int>(i);
      button.custom_index = static_cast<int>(i);
      layout.buttons.push_back(button);
      widths.push_back(width_of_text(input.custom_widths[i]));
    }
  } else {
    for (const SetButton& b : ButtonSetOf(input.type).buttons) {
      LaidOutButton button;
      button.number = b.command;
      button.text_index = b.text_index;
      layout.buttons.push_back(button);
      widths.push_back(width_of_text(input.text_widths[b.text_index]));
    }
  }
  const auto add_text_button = [&](int number, int text_index) {
    LaidOutButton button;
    button.number = number;
    button.text_index = text_index;
    layout.buttons.push_back(button);
    widths.push_back(width_of_text(input.text_widths[text_index]));
  };
  if (input.type & MB_HELP) add_text_button(KMB_CTRL_HELP, kTextHelp);
  if (input.report) add_text_button(KMB_CTRL_REPORT, kTextReport);
  // Counted after Help and Report are added, so either can be the default button.
  const int n = static_cast<int>(layout.buttons.size());
  int row_width = 6 * (n - 1);
  for (int width : widths) row_width += width;
  // The icon's bottom counts too, as it can reach lower than a short message.
  int row_top = std::max(message.bottom, input.has_icon ? layout.icon.pixels.bottom : 0) + 5;
  if (input.has_icon || layout.band) row_top += 9;

  layout.default_button = DefaultButtonPosition(input.type, n);

  const CheckBoxKind check = CheckBoxKindOf(input.type);
  const int check_width = check.bit ? width_of_text(input.text_widths[check.text_index]) + check_height : 0;

  int box_height = row_top + button_height + 12;
  box_width = std::max(box_width, row_width + 32);
  if (box_width < check_width) box_width = check_width + 16;

  // Needs the width settled above; the check box may still widen the box afterwards without moving
  // the row.
  int x = right_buttons ? box_width - row_width - 16 : (box_width - row_width) / 2;
  for (int i = 0; i < n; ++i) {
    layout.buttons[i].pixels = {x, row_top, x + widths[i], row_top + button_height};
    x += widths[i] + 6;
  }

  if (check.bit) {
    layout.has_check = true;
    layout.check_text_index = check.text_index;
    layout.check.number = KMB_CTRL_CHECK;
    const int top = row_top + button_height + 12;
    layout.check.pixels = {17, top, 17 + check_width, top + check_height};
    box_height = layout.check.pixels.bottom + 8;
    box_width = std::max(box_width, 17 + check_width);
  }

  layout.box = QSize(box_width, box_height);
  layout.units = PixelsToDialogUnits(0, 0, box_width, box_height, input.units);
  layout.icon.units = Units(layout.icon.pixels, input.units);
  layout.message.units = Units(layout.message.pixels, input.units);
  layout.check.units = Units(layout.check.pixels, input.units);
  for (LaidOutButton& button : layout.buttons) button.units = Units(button.pixels, input.units);
  return layout;
}

}  // namespace

MessageBoxLayout LayOutMessageBox(const LayoutInput& input) {
  MessageBoxLayout layout = LayOutOnce(input);
  const int excess = layout.box.height() - input.max_box_height;
  const int line = input.line_height;
  const int height = input.message_size.height();
  if (input.max_box_height <= 0 || excess <= 0 || line <= 0 || height <= line) return layout;
  LayoutInput cut = input;
  // Rounded up to whole lines: an excess of 974 with 13-pixel lines removes 75, not 74.
  const int lines = (excess + line - 1) / line;
  // At least one line stays, even if the box then still exceeds the limit.
  cut.message_size.setHeight(std::max(line, height - lines * line));
  return LayOutOnce(cut);
}

}  // namespace nsKORRepository
