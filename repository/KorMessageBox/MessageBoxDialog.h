// The message box's dialog: shows what KorMessageBox decided (texts, icon,
// layout, colours) and runs it modally: time-out and disabled-period
// timers, the Close and Escape rules of its button set, Help, Report, the
// check box with its remembered answer, the message band's colours and the
// Ctrl+C copy.
#pragma once

#include <QColor>
#include <QDialog>
#include <QFont>
#include <QIcon>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <cstdint>

#include "repository/DialogUnits.h"
#include "repository/KorMessageBox/ButtonSets.h"
#include "repository/KorMessageBox/ButtonTexts.h"
#include "repository/KorMessageBox/KorMessageBoxOptions.h"
#include "repository/KorMessageBox/MessageBoxLayout.h"

class QAbstractButton;
class QCheckBox;

namespace nsKORRepository {

// Everything the dialog shows and does, fixed before it opens.
struct BoxContent {
  QString message;
  QString caption;
  uint32_t type = 0;
  KorMessageBoxOptions options;  // time-out and disabled period already limited to 10
  ButtonTextList texts;
  QStringList custom_captions;
  // Escape and Close: 2 with a Cancel button, 1 in the OK-only set, else
  // ignored (always ignored with caller-defined buttons).
  bool has_cancel = false;
  bool ok_only = false;
  uint32_t check_bit = 0;
  MessageBoxLayout layout;
  DialogBaseUnits units;
  QFont font;
  QIcon icon;
  QSize icon_size;
  QColor band_colour;  // the message band's brush, when the layout has a band
  QColor text_colour;  // the statics' text colour
};

// The dynamic property that carries each control's number.
inline constexpr char kControlNumberProperty[] = "kmbControl";

class MessageBoxDialog : public QDialog {
  Q_OBJECT
 public:
  MessageBoxDialog(BoxContent content, QWidget* owner);
  ~MessageBoxDialog() override;

  // The command of a button, of Escape or Close (IDCANCEL), or of the
  // time-out (the default button's number with KMB_TIMED_OUT).
  void Command(uint32_t number);
  // The result; -1 until a command closed the box.
  int result() const { return result_; }

 protected:
  void reject() override;
  void closeEvent(QCloseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  QWidget* Place(QWidget* control, int number, const DialogRect& units);
  void Position();
  void StopTimeOut();
  void TimeOutTick();
  void DisabledTick();
  void SetPushButtonsEnabled(bool enabled);
  void CopyToClipboard();
  void Finish(int result);

  BoxContent content_;
  QPointer<QWidget> owner_;
  QWidget* message_ = nullptr;
  QCheckBox* check_ = nullptr;
  QList<QAbstractButton*> buttons_;  // push buttons and the check box, in creation order
  QAbstractButton* default_button_ = nullptr;
  uint32_t default_command_ = 1;
  QString default_caption_;
  QTimer time_out_timer_;
  QTimer disabled_timer_;
  int time_out_count_ = 0;
  int disabled_count_ = 0;
  bool close_allowed_ = false;
  bool positioned_ = false;
  int result_ = -1;
};

}  // namespace nsKORRepository
