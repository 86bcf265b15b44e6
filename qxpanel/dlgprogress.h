// The progress window (template 139), shown while a card operation runs:
// a heading that names the device, the operation's current status line,
// a bar with the time left and the rate beside it, the last error line,
// and Cancel. It is the front end's side of the user-message port
// (progress_port.h): while one exists it is the current progress dialog.
//
// Construction turns the wait cursor on, makes the dialog current and
// composes the heading from the settings; destruction makes no dialog
// current and turns the wait cursor off. Cancel (or Esc) only sets the
// cancel flag, which then stays set: the window stays until the operation
// has returned. The window's close request (its close button, Alt+F4) asks
// "An operation is running. Cancel it and close?" first; Enter does
// nothing, so that Cancel stays in reach.
//
// The bar is busy until the operation reports a total, then follows its
// count; the rate and the time left come from a progress meter
// (runtime/progress_meter.h). The window's width is set once, with room
// for the widest estimate, so that Cancel stays where it is; the status and
// error lines wrap, and the window grows in height to fit them, never
// shrinking while it is up.
#pragma once

#include <QString>
#include <memory>

#include "qxpanel/progress_line.h"
#include "repository/CXDialog.h"
#include "runtime/progress_meter.h"

namespace Ui {
class CDlgProgress;
}

class CDlgProgress : public nsKORRepository::CXDialog {
  Q_OBJECT

 public:
  explicit CDlgProgress(QWidget* parent = nullptr);
  ~CDlgProgress() override;

  // The dialog that exists at the moment, or nullptr.
  static CDlgProgress* current();

  // The status line shown in the window.
  QString statusLine() const;
  // The last error line shown ("ERROR: ..."), empty before the first.
  QString errorLine() const;
  // The text beside the bar: time left and rate.
  QString estimateLine() const;
  // The newest status line, kept until showKept() puts it into the window:
  // lines come faster than the window can show them.
  ProgressLine& keptLine() { return keptLine_; }
  // The newest error line, kept likewise; once shown it stays until the
  // next one.
  ProgressLine& keptError() { return keptError_; }
  // The newest count, kept likewise (a total of 0: not known yet).
  void keepProgress(uint64_t done, uint64_t total, ProgressUnit unit);
  // Puts the kept lines and count into the window.
  void showKept();
  bool cancelled() const { return cancelled_; }
  // A number that no other progress dialog of the process had (from 1).
  unsigned serial() const { return serial_; }

  // Asks "An operation is running. Cancel it and close?" in a box over
  // `owner`; true for Yes. For every window that is closed during an
  // operation.
  static bool askToCancel(QWidget* owner);

  // Cancel and Esc.
  void reject() override;
  // Enter: nothing.
  void accept() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void showProgress();
  void fitLines();

  std::unique_ptr<Ui::CDlgProgress> ui;
  ProgressLine keptLine_;
  ProgressLine keptError_;
  bool cancelled_ = false;
  bool asking_ = false;  // the close request's question is up
  const unsigned serial_;

  struct Count {
    uint64_t done = 0;
    uint64_t total = 0;
    ProgressUnit unit = ProgressUnit::sectors;
  };
  Count kept_;   // the newest count
  Count shown_;  // what the bar shows
  bool countKept_ = false;
  ProgressMeter meter_;
  uint64_t estimateShownAt_ = 0;
  bool estimateShown_ = false;
};
