/*
 * Ties a dialog to one running operation: the constructor publishes it in g_current and the
 * destructor withdraws it, so code that holds no pointer reaches it through current(). Nothing
 * here closes the window; reject() just leaves a flag to be read through cancelled(), and the
 * dialog goes when its owner destroys it.
 */
#include "qxpanel/dlgprogress.h"

#include <QApplication>
#include <QCloseEvent>

#include "qxpanel/settings.h"
#include "ui_dlgprogress.h"

namespace {

CDlgProgress* g_current = nullptr;
unsigned g_dialogs = 0;

// "Operating on Quorvex via <LgrPort>" when UseLogger is not 0, else
// "Operating on PC Card Drive <PCMCIADriver>, socket <PCMCIASocket>".
QString progressHeading() {
  if (readSetting(Settings::UseLogger) != 0)
    return QStringLiteral("Operating on Quorvex via %1").arg(readSetting(Settings::LgrPort));
  return QStringLiteral("Operating on PC Card Drive %1, socket %2")
      .arg(readSetting(Settings::PCMCIADriver))
      .arg(int(readSetting(Settings::PCMCIASocket)));
}

}  // namespace

// The pre-increment gives the first dialog serial 1. Qt stacks override cursors, so the call below
// needs exactly one restore, the one in the destructor.
CDlgProgress::CDlgProgress(QWidget* parent)
    : CXDialog(139, parent), ui(std::make_unique<Ui::CDlgProgress>()), serial_(++g_dialogs) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  g_current = this;
  ui->setupUi(this);
  // A caption without the window menu and its close button.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  connect(ui->ctl2, &QPushButton::clicked, this, &CDlgProgress::reject);
  ui->ctl1021->setText(progressHeading());
}

CDlgProgress::~CDlgProgress() {
  // Clears the pointer whichever dialog it holds, so the lifetimes of two dialogs must not
  // overlap.
  g_current = nullptr;
  QApplication::restoreOverrideCursor();
}

CDlgProgress* CDlgProgress::current() { return g_current; }

QString CDlgProgress::statusLine() const { return ui->ctl1019->text(); }

void CDlgProgress::showKeptLine() {
  if (keptLine_.kept()) ui->ctl1019->setText(keptLine_.take());
}

void CDlgProgress::reject() { cancelled_ = true; }

void CDlgProgress::accept() {}

// QDialog's own handler would call reject() and so set the cancel flag; ignoring the event leaves
// the flag alone.
void CDlgProgress::closeEvent(QCloseEvent* event) { event->ignore(); }
