/*
 * Builds the box's window from a finished layout and turns button clicks, Escape, Close and the
 * time-out into one integer result. These inputs meet in Command, which either leaves the box
 * open, as for Help, Report and the check box, or ends in Finish, where the result is stored and
 * the modal loop stops. Two one-second timers can run meanwhile: one counts down in the default
 * button's caption, the other in the window title while the push buttons are disabled. An event
 * filter on the whole application picks out Ctrl+C for the box's own widgets.
 */
#include "repository/KorMessageBox/MessageBoxDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

#include "repository/KorMessageBox/BoxMetrics.h"
#include "repository/KorMessageBox/ClipboardText.h"
#include "repository/KorMessageBox/HelpFile.h"
#include "repository/KorMessageBox/KorMessageBoxFlags.h"
#include "repository/KorMessageBox/RememberedAnswers.h"

namespace nsKORRepository {

namespace {

// A static control: the message, drawn with the flags it was measured
// with, or the icon at its top-left corner. Clicks on it are clicks on the
// box's background.
class StaticControl : public QWidget {
 public:
  StaticControl(QWidget* parent, QString text, QIcon icon, QSize icon_size, QColor text_colour)
      : QWidget(parent),
        text_(std::move(text)),
        icon_(std::move(icon)),
        icon_size_(icon_size),
        text_colour_(std::move(text_colour)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  const QString& text() const { return text_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // A set icon means this is the icon control, so no text is drawn; the message control is built
    // with a null icon and falls through.
    if (!icon_.isNull()) {
      icon_.paint(&painter, QRect(QPoint(0, 0), icon_size_), Qt::AlignLeft | Qt::AlignTop);
      return;
    }
    painter.setFont(font());
    // A default-built QColor is invalid, which selects the palette's text colour.
    painter.setPen(text_colour_.isValid() ? text_colour_ : palette().color(QPalette::Text));
    painter.drawText(rect(), kMessageTextFlags, text_);
  }

 private:
  QString text_;
  QIcon icon_;
  QSize icon_size_;
  QColor text_colour_;
};

// Decides which controls the disabled period switches off; a control numbered outside 1 to 26
// stays usable meanwhile.
bool IsPushButtonNumber(int number) { return number >= 1 && number <= 26; }

}  // namespace

MessageBoxDialog::MessageBoxDialog(BoxContent content, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      content_(std::move(content)),
      owner_(owner) {
  // Taken from the member, because the parameter has already been moved from.
  const MessageBoxLayout& layout = content_.layout;
  setWindowTitle(content_.caption);
  if (content_.type & MB_TOPMOST) setWindowFlag(Qt::WindowStaysOnTopHint);
  setModal(true);

  if (layout.has_icon)
    Place(new StaticControl(this, QString(), content_.icon, content_.icon_size, QColor()), KMB_CTRL_ICON,
          layout.icon.units);
  message_ = Place(new StaticControl(this, content_.message, QIcon(), QSize(), content_.text_colour),
                   KMB_CTRL_MESSAGE, layout.message.units);
  message_->setFont(content_.font);

  for (size_t i = 0; i < layout.buttons.size(); ++i) {
    // A custom index of 0 or more picks the caller's caption; otherwise the text index selects
    // from the standard texts. value() yields an empty caption if the list is too short.
    const LaidOutButton& b = layout.buttons[i];
    const QString text = b.custom_index >= 0 ? content_.custom_captions.value(b.custom_index)
                                             : content_.texts[b.text_index];
    auto* button = new QPushButton(text, this);
    Place(button, b.number, b.units);
    button->setFont(content_.font);
    button->setAutoDefault(true);
    buttons_ << button;
    connect(button, &QPushButton::clicked, this, [this, number = b.number] { Command(number); });
    // The layout counts positions from 1, so a default_button of 2 matches i = 1. If no position
    // matches, default_button_ stays null and no time-out is started.
    if (static_cast<int>(i) + 1 == layout.default_button) {
      button->setDefault(true);
      default_button_ = button;
      default_command_ = static_cast<uint32_t>(b.number);
    }
  }
  if (layout.has_check) {
    check_ = new QCheckBox(content_.texts[layout.check_text_index], this);
    Place(check_, KMB_CTRL_CHECK, layout.check.units);
    check_->setFont(content_.font);
    // Listed with the push buttons so that its caption is copied too; SetPushButtonsEnabled has to
    // leave it out again.
    buttons_ << check_;
    connect(check_, &QCheckBox::clicked, this, [this] { Command(KMB_CTRL_CHECK); });
  }
  setFixedSize(DialogUnitsToPixels(layout.units, content_.units).size());

  close_allowed_ = content_.has_cancel || content_.ok_only;
  // The first tick comes after a second and shows the full count, so a period of 3 shows 3, 2, 1
  // and enables the buttons on the fourth tick.
  if (content_.options.disabled_period > 0) {
    disabled_count_ = content_.options.disabled_period;
    SetPushButtonsEnabled(false);
    close_allowed_ = false;
    connect(&disabled_timer_, &QTimer::timeout, this, &MessageBoxDialog::DisabledTick);
    disabled_timer_.start(1000);
  }
  if (content_.options.time_out > 0 && default_button_) {
    time_out_count_ = content_.options.time_out;
    // Kept so that each tick can build its text from the plain caption and StopTimeOut can put it
    // back.
    default_caption_ = default_button_->text().left(kButtonTextMaxChars);
    connect(&time_out_timer_, &QTimer::timeout, this, &MessageBoxDialog::TimeOutTick);
    time_out_timer_.start(1000);
  }
  if (default_button_) default_button_->setFocus();
  // Ctrl+C is seen before the focused control handles the key.
  qApp->installEventFilter(this);
}

MessageBoxDialog::~MessageBoxDialog() { qApp->removeEventFilter(this); }

// Gives a control its pixel geometry and its number; the number is how SetPushButtonsEnabled later
// recognises it.
QWidget* MessageBoxDialog::Place(QWidget* control, int number, const DialogRect& units) {
  control->setGeometry(DialogUnitsToPixels(units, content_.units));
  control->setProperty(kControlNumberProperty, number);
  return control;
}

void MessageBoxDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A dialog can be shown more than once; only the first show places it, so a later one keeps the
  // position it has.
  if (positioned_) return;
  positioned_ = true;
  Position();
  raise();
  activateWindow();
}

// At the caller's position, else centred on the owner's window, else on
// the screen.
void MessageBoxDialog::Position() {
  const QSize box = frameGeometry().size();
  // Coordinates of 0, 0 mean that the caller gave no position; one non-zero coordinate is enough
  // for both to be used.
  if (content_.options.x != 0 || content_.options.y != 0) {
    move(content_.options.x, content_.options.y);
    return;
  }
  QRect around;
  if (owner_)
    around = owner_->window()->frameGeometry();
  else if (const QScreen* s = screen())
    around = s->geometry();
  else
    return;
  const int left = around.left();
  // QRect::right() is left + width - 1, so the true edge is computed here. For an owner at 100
  // that is 800 wide and a box 300 wide, left becomes (100 + 900) / 2 - 150 = 350.
  const int right = around.left() + around.width();
  const int top = around.top();
  const int bottom = around.top() + around.height();
  move((left + right) / 2 - box.width() / 2, (top + bottom) / 2 - box.height() / 2);
}

// Any command ends the count-down, even one that leaves the box open. A timed-out command carries
// an extra bit, so it matches none of the special cases and goes to the default branch.
void MessageBoxDialog::Command(uint32_t number) {
  StopTimeOut();
  switch (number) {
    // With neither flag set the command is dropped and the box stays open. Finishing here bypasses
    // the check box, so nothing is remembered.
    case IDCANCEL:
      if (content_.has_cancel)
        Finish(IDCANCEL);
      else if (content_.ok_only)
        Finish(IDOK);
      return;
    case IDCLOSE:
    case KMB_CTRL_CHECK:
      return;
    case KMB_CTRL_HELP:
      QDesktopServices::openUrl(HelpUrl(QCoreApplication::applicationFilePath(), content_.options.help_context));
      return;
    case KMB_CTRL_REPORT:
      if (content_.options.report_callback)
        content_.options.report_callback(content_.message, content_.options.report_data);
      return;
    default:
      break;
  }
  uint32_t result = number;
  // The check bit is added before storing, so the remembered answer equals the returned one.
  // Without a module name the bit is still returned, but nothing is written.
  if (check_ && check_->isChecked()) {
    result |= content_.check_bit;
    if (!content_.options.module_name.isEmpty())
      WriteRememberedAnswer(content_.options.company_key, content_.options.module_name, content_.options.line, result);
  }
  Finish(static_cast<int>(result));
}

void MessageBoxDialog::Finish(int result) {
  // Callers read the answer from result_; the 0 passed to done() only ends the loop and carries no
  // meaning.
  result_ = result;
  disabled_timer_.stop();
  done(0);
}

// QDialog calls this for Escape; going through Command keeps the box open when the button set has
// no answer for it.
void MessageBoxDialog::reject() { Command(IDCANCEL); }

// The Close command is refused where the set has neither Cancel nor OK
// alone, and during the disabled period.
void MessageBoxDialog::closeEvent(QCloseEvent* event) {
  // The event is ignored in every case, since an allowed close happens through Command and Finish,
  // which set the result first.
  event->ignore();
  if (close_allowed_) Command(IDCANCEL);
}

void MessageBoxDialog::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) StopTimeOut();
  QDialog::mousePressEvent(event);
}

void MessageBoxDialog::paintEvent(QPaintEvent* event) {
  if (!content_.layout.band) {
    QDialog::paintEvent(event);
    return;
  }
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::Button));
  // bottom() is the last row inside the message, so adding 1 makes the band's height include that
  // row.
  painter.fillRect(QRect(0, 0, width(), message_->geometry().bottom() + 1), content_.band_colour);
}

bool MessageBoxDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  // The filter sees key presses for the whole application, so those for objects other than this
  // box and its descendants pass through.
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget || (widget != this && !isAncestorOf(widget))) return false;
  const auto* key = static_cast<QKeyEvent*>(event);
  if (key->key() != Qt::Key_C || !(key->modifiers() & Qt::ControlModifier)) return false;
  CopyToClipboard();
  return true;
}

// Captions are taken as they stand on screen, so a running count-down is copied with them, for
// example "OK = 3". The cast holds because the constructor always makes message_ a StaticControl.
void MessageBoxDialog::CopyToClipboard() {
  QStringList captions;
  for (const QAbstractButton* b : buttons_) captions << b->text();
  QGuiApplication::clipboard()->setText(
      ClipboardText(windowTitle(), static_cast<StaticControl*>(message_)->text(), captions));
}

void MessageBoxDialog::StopTimeOut() {
  // An active timer implies a default button and a saved caption, so this check also guards the
  // lines below. Repeated calls do nothing.
  if (!time_out_timer_.isActive()) return;
  time_out_timer_.stop();
  default_button_->setText(default_caption_);
}

// Shows the count on the default button; one tick after showing 1 the
// default button is pressed.
void MessageBoxDialog::TimeOutTick() {
  // A time-out of 2 shows 2, then 1, and the third tick presses the button.
  if (time_out_count_ > 0) {
    default_button_->setText(QStringLiteral("%1 = %2").arg(default_caption_).arg(time_out_count_));
    --time_out_count_;
    return;
  }
  StopTimeOut();
  Command(default_command_ | KMB_TIMED_OUT);
}

void MessageBoxDialog::DisabledTick() {
  if (disabled_count_ > 0) {
    setWindowTitle(content_.caption + QLatin1Char(' ') + QString::number(disabled_count_));
    --disabled_count_;
    return;
  }
  disabled_timer_.stop();
  SetPushButtonsEnabled(true);
  // Restores the rule the constructor set aside for the disabled period.
  close_allowed_ = content_.has_cancel || content_.ok_only;
  setWindowTitle(content_.caption);
  update();
}

void MessageBoxDialog::SetPushButtonsEnabled(bool enabled) {
  for (QAbstractButton* b : buttons_) {
    // The check box is excluded by pointer, whatever its number.
    if (IsPushButtonNumber(b->property(kControlNumberProperty).toInt()) && b != check_) b->setEnabled(enabled);
  }
}

}  // namespace nsKORRepository
