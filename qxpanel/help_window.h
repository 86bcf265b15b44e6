// The help window: the help page in a text browser of the program's own,
// scrolled to the section of a help context, so that no web browser is
// needed. One window at a time; it belongs to the window that F1 was
// pressed in (a modal dialog among them, which would otherwise keep it
// from taking input), and closes with it.
#pragma once

#include <QDialog>
#include <QUrl>
#include <memory>

class QTextBrowser;

namespace Ui {
class CHelpWindow;
}

class CHelpWindow : public QDialog {
  Q_OBJECT

 public:
  // Shows `page` (a file URL whose fragment names the section) over the
  // active window, reusing the window that is open over it.
  static CHelpWindow* showPage(const QUrl& page);
  // The window that is open, or nullptr.
  static CHelpWindow* current();

  ~CHelpWindow() override;

  QTextBrowser* browser() const;

 private:
  explicit CHelpWindow(QWidget* owner);

  std::unique_ptr<Ui::CHelpWindow> ui;
};
