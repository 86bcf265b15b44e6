// The message box's dialog: an item list (CXMemoryTemplate) filled from the
// layout, whose hooks give the box its behaviour while Display runs it:
// time-out and disabled-period timers, the Escape and Close rule of its
// button set, Help, Report, the check box with its remembered answer, the
// message band's colours, the Ctrl+C copy and the access keys, which a
// bare letter presses.
#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QStringList>
#include <cstdint>

#include "repository/CXMemoryTemplate.h"
#include "repository/KorMessageBox/ButtonTexts.h"
#include "repository/KorMessageBox/KorMessageBoxOptions.h"
#include "repository/KorMessageBox/MessageBoxLayout.h"

class QAbstractButton;
class QCheckBox;
class QTimer;

namespace nsKORRepository {

// Everything the box shows and does, fixed before it opens.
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
  MessageBoxLayout layout;  // laid out in the base units of the template
  QFont font;
  QIcon icon;
  QSize icon_size;
  QColor band_colour;  // the message band's brush, when the layout has a band
  QColor text_colour;  // the message's colour
};

class MessageBoxTemplate : public CXMemoryTemplate {
 public:
  explicit MessageBoxTemplate(BoxContent content);

 protected:
  void OnInitDialog(QDialog& dialog) override;
  void OnCommand(int id) override;
  bool OnKeyPress(QKeyEvent& event) override;
  void OnPaint(QPainter& painter) override;
  void OnBackgroundClick(const QPoint& pos) override;

 private:
  // A button's command, Escape or Close (IDCANCEL), or the time-out's
  // (the default button's number with KMB_TIMED_OUT).
  void Command(uint32_t number);
  void Position(QDialog& dialog);
  void StopTimeOut();
  void TimeOutTick();
  void DisabledTick();
  void SetPushButtonsEnabled(bool enabled);
  // Close answers only in a set with Cancel and in the OK-only set; the
  // window offers it (its title bar's button and menu command) only then,
  // and not while the buttons are disabled.
  bool CloseAnswers() const { return content_.has_cancel || content_.ok_only; }
  void OfferClose(QDialog& dialog, bool offered);
  void CopyToClipboard();
  bool PressAccessKey(const QKeyEvent& event);

  BoxContent content_;
  // While Display runs.
  QWidget* message_ = nullptr;
  QCheckBox* check_ = nullptr;
  QList<QAbstractButton*> buttons_;  // push buttons and the check box, in creation order
  QAbstractButton* default_button_ = nullptr;
  QTimer* time_out_timer_ = nullptr;
  QTimer* disabled_timer_ = nullptr;
  QString default_caption_;
  int time_out_count_ = 0;
  int disabled_count_ = 0;
};

}  // namespace nsKORRepository
