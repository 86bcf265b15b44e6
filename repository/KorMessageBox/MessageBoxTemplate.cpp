/*
 * Builds the message box's items from its content, then answers the dialog's hooks until one
 * number ends it. The constructor only adds the items; OnInitDialog looks up the created controls,
 * keeps pointers to them and starts up to two one-second timers. Button presses, Escape, Close and
 * the elapsed time-out arrive in Command, which either ends the dialog or leaves it open.
 * OnInitDialog has to run first, since the timers, the key handling and the painting work on the
 * pointers and the button list it fills.
 */
#include "repository/KorMessageBox/MessageBoxTemplate.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDesktopServices>
#include <QDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <memory>

#include "repository/CXMemoryItem.h"
#include "repository/ControlId.h"
#include "repository/KorMessageBox/BoxMetrics.h"
#include "repository/KorMessageBox/ClipboardText.h"
#include "repository/KorMessageBox/HelpFile.h"
#include "repository/KorMessageBox/KorMessageBoxFlags.h"
#include "repository/KorMessageBox/MessageText.h"
#include "repository/KorMessageBox/RememberedAnswers.h"

namespace nsKORRepository {

namespace {

// Draws the message label's text as it was measured (MessageText), in the
// message's colour.
class MessagePainter : public QObject {
 public:
  // The label is also the parent, so the filter is deleted with it and needs no other owner.
  MessagePainter(QLabel* label, QColor colour) : QObject(label), label_(label), colour_(std::move(colour)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != label_ || event->type() != QEvent::Paint) return false;
    // Laid out once for the label's width (a long message takes a while).
    if (!text_ || width_ != label_->width()) {
      // Only a new width renews the lines: a text or font set after the first paint would still be
      // drawn with the old ones.
      width_ = label_->width();
      text_ = std::make_unique<MessageText>(label_->font(), label_->text(), width_);
    }
    QPainter painter(label_);
    painter.setPen(colour_);
    text_->Draw(painter, label_->rect());
    // True keeps the label from painting its own text over these lines.
    return true;
  }

 private:
  QLabel* label_;
  QColor colour_;
  std::unique_ptr<MessageText> text_;
  int width_ = -1;
};

// Both ends count. SetPushButtonsEnabled leaves a button numbered 27 or more as it is.
bool IsPushButtonNumber(int number) { return number >= 1 && number <= 26; }

// The object name of the control with the number `number`: what it is.
QString ControlName(int number) {
  switch (number) {
    case IDOK: return QStringLiteral("okButton");
    case IDCANCEL: return QStringLiteral("cancelButton");
    case IDABORT: return QStringLiteral("abortButton");
    case IDRETRY: return QStringLiteral("retryButton");
    case IDIGNORE: return QStringLiteral("ignoreButton");
    case IDYES: return QStringLiteral("yesButton");
    case IDNO: return QStringLiteral("noButton");
    case IDTRYAGAIN: return QStringLiteral("tryAgainButton");
    case IDCONTINUE: return QStringLiteral("continueButton");
    case KMB_ID_SKIP: return QStringLiteral("skipButton");
    case KMB_ID_SKIP_ALL: return QStringLiteral("skipAllButton");
    case KMB_ID_IGNORE_ALL: return QStringLiteral("ignoreAllButton");
    case KMB_ID_YES_ALL: return QStringLiteral("yesToAllButton");
    case KMB_ID_NO_ALL: return QStringLiteral("noToAllButton");
    case KMB_CTRL_HELP: return QStringLiteral("helpButton");
    case KMB_CTRL_REPORT: return QStringLiteral("reportButton");
    case KMB_CTRL_ICON: return QStringLiteral("iconLabel");
    case KMB_CTRL_MESSAGE: return QStringLiteral("messageLabel");
    case KMB_CTRL_CHECK: return QStringLiteral("rememberCheckBox");
    default: break;
  }
  // Needs the custom numbers to be consecutive: KMB_ID_CUSTOM1 + 2 gives "customButton3".
  if (number >= KMB_ID_CUSTOM1 && number <= KMB_ID_CUSTOM4)
    return QStringLiteral("customButton%1").arg(number - KMB_ID_CUSTOM1 + 1);
  return QString();
}

}  // namespace

MessageBoxTemplate::MessageBoxTemplate(BoxContent content) : content_(std::move(content)) {
  // Refers to the member, because the parameter has already been moved from.
  const MessageBoxLayout& layout = content_.layout;
  SetStyle(content_.type & MB_SYSTEMMODAL ? kSystemModalStyle : kDialogStyle);
  SetCaption(content_.caption);
  SetPixelSize(layout.box.width(), layout.box.height());
  SetDefaultButton(layout.default_button);
  if (layout.has_icon) AddItem(kStaticKind, KMB_CTRL_ICON, layout.icon.pixels.ToQRect());
  AddItem(kStaticKind, KMB_CTRL_MESSAGE, layout.message.pixels.ToQRect(), content_.message);
  // The order of adding matters: OnInitDialog walks the items in it, so it decides which of two
  // equal access keys wins and how the copied captions are listed.
  for (const LaidOutButton& b : layout.buttons) {
    const QString text =
        b.custom_index >= 0 ? content_.custom_captions.value(b.custom_index) : content_.texts[b.text_index];
    AddItem(kButtonKind, b.number, b.pixels.ToQRect(), text);
  }
  if (layout.has_check)
    AddItem(kCheckBoxKind, KMB_CTRL_CHECK, layout.check.pixels.ToQRect(), content_.texts[layout.check_text_index]);
}

void MessageBoxTemplate::OnInitDialog(QDialog& dialog) {
  if (content_.type & MB_TOPMOST) dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
  dialog.setObjectName(QStringLiteral("KorMessageBox"));
  for (int i = 0; i < ItemCount(); ++i) {
    const CXMemoryItem& item = Item(i);
    QWidget* control = Control(item.id);
    control->setObjectName(ControlName(item.id));
    if (item.id != KMB_CTRL_ICON) control->setFont(content_.font);
    // The check box is a QAbstractButton too and joins the list, which is why
    // SetPushButtonsEnabled has to leave it out.
    if (auto* button = qobject_cast<QAbstractButton*>(control)) buttons_ << button;
  }
  if (auto* icon = qobject_cast<QLabel*>(Control(KMB_CTRL_ICON))) {
    // icon_size is in logical pixels: at a ratio of 2, a 32 by 32 icon is asked for with 64 by 64
    // device pixels.
    icon->setPixmap(content_.icon.pixmap(content_.icon_size, dialog.devicePixelRatioF()));
    icon->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  }
  if (auto* message = qobject_cast<QLabel*>(Control(KMB_CTRL_MESSAGE))) {
    message_ = message;
    message->installEventFilter(new MessagePainter(message, content_.text_colour));
  }
  check_ = qobject_cast<QCheckBox*>(Control(KMB_CTRL_CHECK));
  default_button_ = qobject_cast<QAbstractButton*>(Control(DefaultButtonId()));

  OfferClose(dialog, CloseAnswers() && content_.options.disabled_period <= 0);
  if (content_.options.disabled_period > 0) {
    disabled_count_ = content_.options.disabled_period;
    SetPushButtonsEnabled(false);
    disabled_timer_ = new QTimer(&dialog);
    // The timer is the dialog's child and the connection's context, so no tick comes after the
    // dialog is destroyed.
    QObject::connect(disabled_timer_, &QTimer::timeout, disabled_timer_, [this] { DisabledTick(); });
    disabled_timer_->start(1000);
  }
  if (default_button_) default_button_->setFocus();
  Position(dialog);
  // Without a default button no time-out starts, so StopTimeOut and TimeOutTick can use the
  // pointer unchecked once the timer exists.
  if (content_.options.time_out > 0 && default_button_) {
    time_out_count_ = content_.options.time_out;
    // Kept without a count, as the base for each tick's caption and for StopTimeOut to put back.
    default_caption_ = default_button_->text().left(kButtonTextMaxChars);
    time_out_timer_ = new QTimer(&dialog);
    QObject::connect(time_out_timer_, &QTimer::timeout, time_out_timer_, [this] { TimeOutTick(); });
    time_out_timer_->start(1000);
  }
}

// At the caller's position, else centred on the owner's window, else on
// the screen. A centred box is kept on the screen's available area, so
// that a large box next to an owner near an edge shows its title bar and
// its buttons.
void MessageBoxTemplate::Position(QDialog& dialog) {
  // (0, 0) means that no position was given; (0, 5) is one, and is used without being limited to
  // the screen.
  if (content_.options.x != 0 || content_.options.y != 0) {
    dialog.move(content_.options.x, content_.options.y);
    return;
  }
  QWidget* owner = dialog.parentWidget();
  const QScreen* screen = owner ? owner->screen() : dialog.screen();
  QRect around;
  if (owner)
    around = owner->window()->frameGeometry();
  else if (screen)
    around = screen->geometry();
  else
    return;
  const int left = around.left();
  // QRect::right() would be one less than left plus width, and bottom() likewise. With left 100,
  // width 800 and a dialog 300 wide, x becomes (100 + 900) / 2 - 150 = 350.
  const int right = around.left() + around.width();
  const int top = around.top();
  const int bottom = around.top() + around.height();
  int x = (left + right) / 2 - dialog.width() / 2;
  int y = (top + bottom) / 2 - dialog.height() / 2;
  if (screen) {
    // The dialog's own size leaves out the window frame, while move() places the frame's corner,
    // so the frame is added before limiting.
    const QMargins frame = FrameAllowance();
    const QRect area = screen->availableGeometry();
    const int width = dialog.width() + frame.left() + frame.right();
    const int height = dialog.height() + frame.top() + frame.bottom();
    // The left and top limits are applied last and win when the box is larger than the area: for
    // an area from 0 to 1000 and a width of 1200, min gives at most -200 and max brings it back to
    // 0.
    x = std::max(area.left(), std::min(x, area.left() + area.width() - width));
    y = std::max(area.top(), std::min(y, area.top() + area.height() - height));
  }
  dialog.move(x, y);
}

void MessageBoxTemplate::OnCommand(int id) { Command(static_cast<uint32_t>(id)); }

void MessageBoxTemplate::Command(uint32_t number) {
  // The first answer stands: a timer tick or click that arrives before the
  // loop has ended changes nothing.
  if (Done()) return;
  // Comes before the switch, so commands that leave the box open, such as Help or a click on the
  // check box, end the countdown too.
  StopTimeOut();
  switch (number) {
    case IDCANCEL:
      // Escape and Close arrive alike; both are refused while the buttons
      // are disabled, as the Cancel button is.
      if (disabled_timer_ && disabled_timer_->isActive()) return;
      // Both ways out return before the check box is looked at, so Cancel, Escape and Close
      // neither add check_bit nor store an answer.
      if (content_.has_cancel)
        EndDialog(IDCANCEL);
      else if (content_.ok_only)
        EndDialog(IDOK);
      return;
    case IDCLOSE:
    case KMB_CTRL_CHECK: return;
    case KMB_CTRL_HELP:
      QDesktopServices::openUrl(HelpUrl(QCoreApplication::applicationFilePath(), content_.options.help_context));
      return;
    case KMB_CTRL_REPORT:
      if (content_.options.report_callback)
        content_.options.report_callback(content_.message, content_.options.report_data);
      return;
    default: break;
  }
  uint32_t result = number;
  if (check_ && check_->isChecked()) {
    result |= content_.check_bit;
    // Without a module name there is no call site to store under; the caller still gets the check
    // bit in the result.
    if (!content_.options.module_name.isEmpty())
      WriteRememberedAnswer(content_.options.company_key, content_.options.module_name, content_.options.line, result);
  }
  // The cast keeps all 32 bits: 0x81000006 becomes a negative int and is the same number again as
  // uint32_t.
  EndDialog(static_cast<int>(result));
}

bool MessageBoxTemplate::OnKeyPress(QKeyEvent& event) {
  // Other modifiers may be held as well, and copying lets a running time-out go on.
  if (event.key() == Qt::Key_C && (event.modifiers() & Qt::ControlModifier)) {
    CopyToClipboard();
    return true;
  }
  return PressAccessKey(event);
}

// A letter typed without Control, Alt or Meta presses the first enabled
// button whose access key it is ("&No": n or N), as Alt with the letter
// does; a letter of no button goes on to the dialog. Only while the box is
// the window on top.
bool MessageBoxTemplate::PressAccessKey(const QKeyEvent& event) {
  if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
  if (event.text().isEmpty() || QApplication::activeModalWidget() != Dialog()) return false;
  // QKeySequence::mnemonic gives Alt with the letter, so the bare key is compared as if Alt were
  // held. The key code is the same for n and N.
  const QKeyCombination typed(Qt::AltModifier, static_cast<Qt::Key>(event.key()));
  for (QAbstractButton* b : buttons_) {
    const QKeySequence access = QKeySequence::mnemonic(b->text());
    if (access.isEmpty() || access[0] != typed || !b->isEnabled()) continue;
    b->setFocus(Qt::ShortcutFocusReason);
    b->click();
    return true;
  }
  return false;
}

void MessageBoxTemplate::OnPaint(QPainter& painter) {
  const QDialog* dialog = Dialog();
  if (!content_.layout.band || !dialog || !message_) return;
  // The button colour goes first over the whole dialog, then the band over its upper part.
  // bottom() is the message's last row: at y 20 with height 40 it is 59, and the band is 60 rows
  // high.
  painter.fillRect(dialog->rect(), dialog->palette().color(QPalette::Button));
  painter.fillRect(QRect(0, 0, dialog->width(), message_->geometry().bottom() + 1), content_.band_colour);
}

// A click beside the controls shows that someone is there, so the box waits for an answer from
// then on.
void MessageBoxTemplate::OnBackgroundClick(const QPoint&) { StopTimeOut(); }

void MessageBoxTemplate::CopyToClipboard() {
  // Title and captions are taken as shown at this moment, including a running count; the check
  // box's caption is among them.
  QStringList captions;
  for (const QAbstractButton* b : buttons_) captions << b->text();
  QGuiApplication::clipboard()->setText(ClipboardText(Dialog()->windowTitle(), content_.message, captions));
}

void MessageBoxTemplate::StopTimeOut() {
  // Acts only on a running countdown, so repeated calls leave the caption alone.
  if (!time_out_timer_ || !time_out_timer_->isActive()) return;
  time_out_timer_->stop();
  default_button_->setText(default_caption_);
}

// Shows the count on the default button; one tick after showing 1 the
// default button is pressed.
void MessageBoxTemplate::TimeOutTick() {
  // With a time-out of 3 the ticks show 3, 2 and 1, and the fourth, about four seconds after the
  // start, answers.
  if (time_out_count_ > 0) {
    default_button_->setText(QStringLiteral("%1 = %2").arg(default_caption_).arg(time_out_count_));
    --time_out_count_;
    return;
  }
  // Taking the way through Command stops the timer and restores the caption first.
  Command(static_cast<uint32_t>(DefaultButtonId()) | KMB_TIMED_OUT);
}

void MessageBoxTemplate::DisabledTick() {
  // A period of 2 shows 2 after one second and 1 after two; the third tick enables the buttons.
  if (disabled_count_ > 0) {
    Dialog()->setWindowTitle(content_.caption + QLatin1Char(' ') + QString::number(disabled_count_));
    --disabled_count_;
    return;
  }
  // Command refuses IDCANCEL while this timer is active, so stopping it also lets Escape and Close
  // through again.
  disabled_timer_->stop();
  SetPushButtonsEnabled(true);
  OfferClose(*Dialog(), CloseAnswers());
  Dialog()->setWindowTitle(content_.caption);
  Dialog()->update();
}

void MessageBoxTemplate::OfferClose(QDialog& dialog, bool offered) {
  Qt::WindowFlags flags = dialog.windowFlags();
  flags.setFlag(Qt::WindowCloseButtonHint, offered);
  if (flags == dialog.windowFlags()) return;
  // setWindowFlags would hide a shown window (it is made anew); a shown
  // one gets the new flags through its window handle instead.
  if (QWindow* window = dialog.windowHandle(); window && dialog.isVisible()) {
    // overrideWindowFlags only records the flags in the widget, keeping windowFlags() right for
    // the comparison above; the window itself changes through setFlags.
    dialog.overrideWindowFlags(flags);
    window->setFlags(flags);
  } else {
    dialog.setWindowFlags(flags);
  }
}

void MessageBoxTemplate::SetPushButtonsEnabled(bool enabled) {
  for (QAbstractButton* b : buttons_) {
    if (b != check_ && IsPushButtonNumber(ControlId(b))) b->setEnabled(enabled);
  }
}

}  // namespace nsKORRepository
