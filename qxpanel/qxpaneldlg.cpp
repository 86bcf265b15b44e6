/*
 * Ties the menu actions to runCommand, which takes a plain function pointer: either an operation
 * or runModal instantiated for one dialog class. runCommand and done share the running flag and
 * the kept close: while a command runs, done only notes the result, and runCommand calls done
 * again once the command has returned.
 */
#include "qxpanel/qxpaneldlg.h"

#include <QKeyEvent>

#include "qxpanel/aboutdlg.h"
#include "qxpanel/dlgparamsgeneral.h"
#include "qxpanel/dlgparamsinit.h"
#include "qxpanel/dlgparamsread.h"
#include "qxpanel/operations.h"
#include "ui_qxpaneldlg.h"

namespace {

template <typename Dialog>
void runModal(QWidget* mainWindow) {
  Dialog dialog(mainWindow);
  dialog.exec();
}

}  // namespace

CQXPANELDlg::CQXPANELDlg(QWidget* parent) : CXDialog(102, parent), ui(std::make_unique<Ui::CQXPANELDlg>()) {
  ui->setupUi(this);
  layout()->setMenuBar(ui->menu129);
  setWindowFlags(Qt::Window);
  setContextMenuPolicy(Qt::ActionsContextMenu);
  addAction(ui->cmd16);

  connect(ui->cmd32774, &QAction::triggered, this, [this] { runCommand(primerOperation); });
  connect(ui->cmd32775, &QAction::triggered, this, [this] { runCommand(harvestOperation); });
  connect(ui->cmd32771, &QAction::triggered, this, [this] { runCommand(runModal<CDlgParamsGeneral>); });
  connect(ui->cmd32773, &QAction::triggered, this, [this] { runCommand(runModal<CDlgParamsInit>); });
  connect(ui->cmd32772, &QAction::triggered, this, [this] { runCommand(runModal<CDlgParamsRead>); });
  connect(ui->cmd16, &QAction::triggered, this, [this] { runCommand(runModal<CAboutDlg>); });

  position_.RestorePosition(this);
}

CQXPANELDlg::~CQXPANELDlg() { position_.SavePosition(this); }

void CQXPANELDlg::setCommandsEnabled(bool enabled) {
  // A new menu command belongs in this list too; otherwise it stays enabled during another command
  // and runCommand silently drops it.
  for (QAction* command : {ui->cmd32774, ui->cmd32775, ui->cmd32771, ui->cmd32773, ui->cmd32772, ui->cmd16})
    command->setEnabled(enabled);
  ui->menuSettings->setEnabled(enabled);
}

void CQXPANELDlg::runCommand(void (*command)(QWidget* mainWindow)) {
  // Events are pumped during an operation, so a second call can arrive before the first returns;
  // it is dropped, not queued.
  if (commandRunning_) return;
  commandRunning_ = true;
  setCommandsEnabled(false);
  command(this);
  setCommandsEnabled(true);
  // Cleared before the kept close is carried out, since done() would otherwise just note the
  // result again and the window would stay open.
  commandRunning_ = false;
  // The menu bar keeps the keyboard after a command chosen from one of its
  // menus, and would take Esc for itself.
  setFocus(Qt::OtherFocusReason);
  if (closeKept_) {
    closeKept_ = false;
    done(keptResult_);
  }
}

void CQXPANELDlg::done(int result) {
  if (commandRunning_) {
    closeKept_ = true;
    keptResult_ = result;
    return;
  }
  CXDialog::done(result);
}

void CQXPANELDlg::keyPressEvent(QKeyEvent* event) {
  // Enter on the number pad arrives with KeypadModifier, so both forms count as plain; with Shift
  // or Ctrl the key goes to the base class.
  if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
      accept();
      return;
    }
  }
  CXDialog::keyPressEvent(event);
}
