#include "repository/CPersistentScreenPos.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include "repository/CAppSettings.h"

namespace nsKORRepository {

namespace {

constexpr Qt::WindowStates kNotNormal = Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen;

// Fits [low, high) into [0, size): cut to the size first, then moved back
// inside without changing its length. In 64 bits, so that no stored pair
// of values can overflow.
void FitOnScreen(qint64& low, qint64& high, qint64 size) {
  if (high - low > size) high = low + size;
  if (low < 0) {
    high -= low;
    low = 0;
  } else if (high > size) {
    low += size - high;
    high = size;
  }
}

// Whether [left, right) x [top, bottom) overlaps one of the screens.
bool OnAScreen(qint64 left, qint64 right, qint64 top, qint64 bottom) {
  for (const QScreen* screen : QGuiApplication::screens()) {
    const QRect area = screen->geometry();
    if (left < qint64(area.x()) + area.width() && right > area.x() && top < qint64(area.y()) + area.height() &&
        bottom > area.y())
      return true;
  }
  return false;
}

// Once a window is on the screen its frame (title bar, borders) is known:
// the whole frame is then moved onto the window's screen, whatever size
// the window took there (another scale gives it another one than was
// saved). Looked at for the first second after the window is shown, since
// the window manager frames a window some time after it is shown, and no
// event tells when.
class KeepFrameOnScreen : public QObject {
 public:
  explicit KeepFrameOnScreen(QWidget* window) : QObject(window), window_(window) {
    window->installEventFilter(this);
    connect(&timer_, &QTimer::timeout, this, [this] {
      Fit();
      if (++ticks_ * kTickMs >= kSettleMs) deleteLater();
    });
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == window_ && event->type() == QEvent::Show && !timer_.isActive()) timer_.start(kTickMs);
    return false;
  }

 private:
  static constexpr int kTickMs = 50;
  static constexpr int kSettleMs = 1000;

  void Fit() {
    if (!window_->isVisible() || (window_->windowState() & kNotNormal) || !window_->screen()) return;
    const QRect area = window_->screen()->availableGeometry();
    const QRect frame = window_->frameGeometry();
    QPoint at = frame.topLeft();
    if (frame.right() > area.right()) at.rx() -= frame.right() - area.right();
    if (frame.bottom() > area.bottom()) at.ry() -= frame.bottom() - area.bottom();
    if (at.x() < area.left()) at.setX(area.left());
    if (at.y() < area.top()) at.setY(area.top());
    // move() places the frame's corner.
    if (at != frame.topLeft()) window_->move(at);
  }

  QWidget* window_;
  QTimer timer_;
  int ticks_ = 0;
};

}  // namespace

CPersistentScreenPos::CPersistentScreenPos(const QString& prefix)
    : m_left(prefix + QStringLiteral("Left")),
      m_right(prefix + QStringLiteral("Right")),
      m_top(prefix + QStringLiteral("Top")),
      m_bottom(prefix + QStringLiteral("Bottom")) {}

CPersistentScreenPos::~CPersistentScreenPos() = default;

void CPersistentScreenPos::RestorePosition(QWidget* window) const {
  if (!window || !window->isWindow() || !window->screen()) return;
  const CAppSettings settings;
  const QString section = QString::fromLatin1(kSection);
  // Stored as unsigned 32-bit numbers; positions left of or above the
  // screen come back negative.
  qint64 left = static_cast<qint32>(settings.ReadNumber(section, m_left, 0));
  qint64 right = static_cast<qint32>(settings.ReadNumber(section, m_right, 0));
  qint64 top = static_cast<qint32>(settings.ReadNumber(section, m_top, 0));
  qint64 bottom = static_cast<qint32>(settings.ReadNumber(section, m_bottom, 0));
  if (left == 0 && right == 0 && top == 0 && bottom == 0) return;
  // No window has such a position: the values were damaged. The window
  // keeps its default one.
  if (right <= left || bottom <= top || !OnAScreen(left, right, top, bottom)) return;

  const QSize screen = window->screen()->size();
  FitOnScreen(left, right, screen.width());
  FitOnScreen(top, bottom, screen.height());
  const QRect normal(QPoint(static_cast<int>(left), static_cast<int>(top)),
                     QSize(static_cast<int>(right - left), static_cast<int>(bottom - top)));

  // Qt sets the normal geometry of a window only while it is in the normal
  // state; a maximised one goes back to its state afterwards.
  const Qt::WindowStates state = window->windowState();
  if (state & kNotNormal) window->setWindowState(state & ~kNotNormal);
  window->setGeometry(normal);
  if (state & kNotNormal) window->setWindowState(state);
  new KeepFrameOnScreen(window);
}

void CPersistentScreenPos::SavePosition(QWidget* window) const {
  if (!window || !window->isWindow()) return;
  const QRect normal = window->normalGeometry();
  CAppSettings settings;
  const QString section = QString::fromLatin1(kSection);
  settings.WriteNumber(section, m_left, static_cast<quint32>(normal.x()));
  settings.WriteNumber(section, m_right, static_cast<quint32>(normal.x() + normal.width()));
  settings.WriteNumber(section, m_top, static_cast<quint32>(normal.y()));
  settings.WriteNumber(section, m_bottom, static_cast<quint32>(normal.y() + normal.height()));
}

}  // namespace nsKORRepository
