// The help: one HTML page with a section per dialog, anchored by the help
// context the dialog sets while it exists (0 for the main window and the
// windows without one of their own). F1 in any window of the program shows
// the page at the current context in the program's help window
// (help_window.h), without a web browser.
//
// The page is share/qxpanel/qxpanel.html beside the program's bin/ folder
// (the build tree and an installation are laid out alike). A missing page
// is not an error: F1 then does nothing.
#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

// Help contexts of the dialogs: 0x10000 + the command that opens them.
constexpr unsigned kHelpGeneralSettings = 0x18003;
constexpr unsigned kHelpHarvestSettings = 0x18004;
constexpr unsigned kHelpPrimerSettings = 0x18005;
constexpr unsigned kHelpComment = 0x18006;

unsigned helpContext();
void setHelpContext(unsigned context);

// Sets the help context for its lifetime, then back to 0.
class HelpContextScope {
 public:
  explicit HelpContextScope(unsigned context) { setHelpContext(context); }
  ~HelpContextScope() { setHelpContext(0); }
  HelpContextScope(const HelpContextScope&) = delete;
  HelpContextScope& operator=(const HelpContextScope&) = delete;
};

QString helpPagePath();
// The page's section for `context`: file URL with the fragment "0x18003".
QUrl helpUrl(unsigned context);

// Shows the page at the current context, when the page exists.
void showHelp();

// Takes F1 in every window of the application for showHelp(). Install it
// on the application object.
class HelpKeyFilter : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override;
};
