#include "repository/KorMessageBox/BoxMetrics.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <algorithm>

#include "repository/KorMessageBox/KorMessageBoxFlags.h"
#include "repository/KorMessageBox/MessageText.h"

namespace nsKORRepository {

QFont MessageFont() { return QApplication::font("QMessageBox"); }

namespace {

const QScreen* BoxScreen(const QWidget* owner) { return owner ? owner->screen() : QGuiApplication::primaryScreen(); }

}  // namespace

int ScreenWidth(const QWidget* owner) {
  const QScreen* screen = BoxScreen(owner);
  return screen ? screen->geometry().width() : 0;
}

int MaxBoxHeight(const QWidget* owner) {
  const QScreen* screen = BoxScreen(owner);
  if (!screen) return 0;
  const QMargins frame = FrameAllowance();
  return std::max(0, screen->availableGeometry().height() - frame.top() - frame.bottom());
}

QMargins FrameAllowance() {
  const int title = QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight);
  return QMargins(title / 2, title, title / 2, title);
}

QSize MessageIconSize() {
  const int size = QApplication::style()->pixelMetric(QStyle::PM_MessageBoxIconSize);
  return QSize(size, size);
}

QIcon SystemIcon(uint32_t type) {
  QStyle::StandardPixmap pixmap;
  switch (type & MB_ICONMASK) {
    case 0: return QIcon();
    case MB_ICONERROR: pixmap = QStyle::SP_MessageBoxCritical; break;
    case MB_ICONQUESTION: pixmap = QStyle::SP_MessageBoxQuestion; break;
    case MB_ICONINFORMATION: pixmap = QStyle::SP_MessageBoxInformation; break;
    default: pixmap = QStyle::SP_MessageBoxWarning; break;
  }
  return QApplication::style()->standardIcon(pixmap);
}

int TextWidth(const QFont& font, const QString& text) { return QFontMetrics(font).horizontalAdvance(text); }

QSize WrappedTextSize(const QFont& font, const QString& text, int width) {
  return MessageText(font, text, width).Size();
}

// Measured as the message is, so that a one-line message is exactly as high.
int LineHeight(const QFont& font) { return WrappedTextSize(font, QStringLiteral("My"), 1 << 20).height(); }

}  // namespace nsKORRepository
