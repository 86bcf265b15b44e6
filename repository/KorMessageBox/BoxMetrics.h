// What the message box takes from the desktop: its font, the screen width,
// icons and text measurement. What the layout needs is measured here, so
// that the layout itself stays a function of numbers.
#pragma once

#include <QFont>
#include <QIcon>
#include <QMargins>
#include <QSize>
#include <QString>
#include <cstdint>

class QWidget;

namespace nsKORRepository {

// The font of the box's message, buttons and check box: the application's
// message-box font.
QFont MessageFont();
// The width of the screen the box will show on (the owner's, else the
// primary screen).
int ScreenWidth(const QWidget* owner);
// The tallest box that screen shows whole: its available height less room
// for the window's title bar and frame.
int MaxBoxHeight(const QWidget* owner);
// Room around a box's client area for the frame that the window system
// adds, which is not known until the box is shown: a title bar's height
// above and below, half of it on either side.
QMargins FrameAllowance();

// The style's message-box icon size and its standard icon for the type's
// icon bits: stop, question, exclamation, information; any other non-zero
// value the exclamation icon; a null icon for 0.
QSize MessageIconSize();
QIcon SystemIcon(uint32_t type);

// Single-line width of `text` in `font`, "&" included.
int TextWidth(const QFont& font, const QString& text);
// The message wrapped at `width` as MessageText lays it out (and draws it):
// no wider than `width`, tabs expanded, "&" shown as it is.
QSize WrappedTextSize(const QFont& font, const QString& text, int width);
// The one-line height of "My".
int LineHeight(const QFont& font);

}  // namespace nsKORRepository
