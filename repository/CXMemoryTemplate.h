// A dialog built from a list of controls measured in pixels, run modally
// with an event loop of its own.
//
// The caller lays its controls out in pixels; AddItem converts each
// rectangle to dialog units of the system font (SystemDialogBaseUnits) and
// Display converts them back, so every control lands on the grid of dialog
// units that the caller's layout rules are written for. The template is
// built on the stack of one call, filled, displayed once and destroyed.
//
// A dialog with behaviour of its own (the message box) derives from the
// template and overrides the hooks below. Contract of Display:
//
//  1. It creates a QDialog owned by `owner` (or none) with the header's
//     caption and size and one widget per item, in item order (which is
//     also the tab order): a push button is a QPushButton (the default
//     push button has QPushButton::isDefault), a check box a QCheckBox
//     (unticked), an edit control a QPlainTextEdit, a static text a
//     word-wrapped, top-left aligned plain-text QLabel. Each carries its
//     control number as its controlId property (ControlId.h); naming the
//     widgets is the derived dialog's. Control(id) finds them, Dialog()
//     gives the dialog, both only while Display runs.
//  2. It disables the owner, calls OnInitDialog, shows the dialog
//     (application-modal) and runs its loop until the done flag is set
//     (EndDialog), the dialog is destroyed, or the application is asked to
//     quit. A quit request ends the loop without a command, and the
//     application's own loop still ends afterwards.
//  3. While the loop runs, every key press that arrives from the window
//     system, for any window of the thread, goes to OnKeyPress first, before
//     the dialog's key handling and any widget; a press it takes (returns
//     true) goes nowhere else. (Events that code sends straight to a widget
//     do not pass the loop: QTest::keyClick on a widget bypasses it,
//     QTest::keyClick on Dialog()->windowHandle() does not.)
//     A click on a push button or a check box calls OnCommand with its
//     control number; Escape and the window's Close both call
//     OnCommand(2), and the dialog closes only if the hook ends it.
//     OnPaint paints the dialog's background (the controls paint over it),
//     OnBackgroundClick sees a left click on the dialog outside its
//     buttons, check boxes and edit controls (static texts are part of the
//     background, as they do not take the mouse).
//  4. After the loop it enables the owner again if it still exists,
//     destroys the dialog and returns Result(): what the last EndDialog
//     set, or -1 when nothing set it.
//
// Hooks run on the thread of Display, inside its loop; they may start
// timers (parented to the dialog), change the widgets and call EndDialog.
#pragma once

#include <QPointer>
#include <QRect>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "repository/CXMemoryItem.h"
#include "repository/DialogUnits.h"

class QDialog;
class QKeyEvent;
class QPainter;
class QPoint;
class QWidget;

namespace nsKORRepository {

class CXMemoryTemplate {
 public:
  static constexpr int kMaxItems = 20;
  // The dialog's style: a centred pop-up with caption, system menu and
  // modal frame; kSystemModalStyle keeps it above all other windows.
  static constexpr std::uint32_t kDialogStyle = 0x90C80880;
  static constexpr std::uint32_t kSystemModalStyle = 0x90C80882;

  CXMemoryTemplate();
  virtual ~CXMemoryTemplate();
  CXMemoryTemplate(const CXMemoryTemplate&) = delete;
  CXMemoryTemplate& operator=(const CXMemoryTemplate&) = delete;

  // The header: style, caption, and the size, given in pixels and kept in
  // dialog units (converted like an item's rectangle).
  void SetStyle(std::uint32_t style) { m_style = style; }
  void SetCaption(const QString& caption) { m_caption = caption; }
  void SetPixelSize(int width, int height);
  std::uint32_t Style() const { return m_style; }
  const QString& Caption() const { return m_caption; }
  int Cx() const { return m_cx; }
  int Cy() const { return m_cy; }

  // Which push button becomes the default one: the N-th push button added
  // (1-based; check boxes and static texts are not counted). Set it before
  // the buttons are added.
  void SetDefaultButton(int n) { m_defaultButton = n; }
  // The default button's control number, 1 until the N-th push button is
  // added.
  int DefaultButtonId() const { return m_defaultButtonId; }

  // Adds a control of `kind` (kButtonKind for a push button, kEditKind,
  // kStaticKind, kCheckBoxKind) in the next slot. `pixels` is its position
  // and size in pixels (right edge x + width, bottom edge y + height);
  // without it the control is 10 x 10 dialog units at (0, 0). False, and
  // nothing added, for another kind or when all kMaxItems slots are taken.
  bool AddItem(int kind, int id, const std::optional<QRect>& pixels = std::nullopt, const QString& caption = QString());
  int ItemCount() const { return static_cast<int>(m_items.size()); }
  const CXMemoryItem& Item(int index) const { return *m_items[index]; }

  // The base units every conversion of this template uses.
  DialogBaseUnits Units() const { return m_units; }

  // Runs the dialog modally (see the contract above) and returns the result.
  int Display(QWidget* owner);

  // Sets the result and the done flag: the loop ends once the hook that
  // called it returns.
  void EndDialog(int result);
  int Result() const { return m_result; }
  bool Done() const { return m_done; }

  // While Display runs: the dialog, and the widget of a control number
  // (nullptr when there is none); both nullptr otherwise.
  QDialog* Dialog() const;
  QWidget* Control(int id) const;

 protected:
  // The dialog and its controls exist and the owner is disabled; the dialog
  // is not shown yet. Set fonts, focus, timers, position and colours here.
  virtual void OnInitDialog(QDialog& dialog);
  // A control's command (see the contract). The default ends the dialog
  // with the command's number, except for a check box, which only toggles.
  virtual void OnCommand(int id);
  // Every key press, first. True takes it.
  virtual bool OnKeyPress(QKeyEvent& event);
  // Paints the dialog's background; `painter` covers the whole dialog.
  virtual void OnPaint(QPainter& painter);
  // A left click on the dialog's background at `pos` (dialog coordinates).
  virtual void OnBackgroundClick(const QPoint& pos);

 private:
  class MemoryDialog;
  class LocalLoop;
  QWidget* CreateControl(const CXMemoryItem& item, QDialog& dialog);

  DialogBaseUnits m_units;
  std::uint32_t m_style = kDialogStyle;
  QString m_caption;
  int m_cx = 0;
  int m_cy = 0;
  std::vector<std::unique_ptr<CXMemoryItem>> m_items;
  int m_defaultButton = 1;
  int m_pushButtons = 0;
  int m_defaultButtonId = 1;
  int m_result = -1;
  bool m_done = false;
  // While Display runs.
  QPointer<QDialog> m_dialog;                 // nullptr once destroyed under the loop
  std::vector<QPointer<QWidget>> m_controls;  // one per item
  LocalLoop* m_loop = nullptr;
};

}  // namespace nsKORRepository
