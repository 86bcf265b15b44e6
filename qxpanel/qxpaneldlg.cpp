#include "qxpanel/qxpaneldlg.h"

#include <QImageReader>
#include <QKeyEvent>
#include <QMenu>
#include <QPixmap>

#include "qxpanel/aboutdlg.h"
#include "qxpanel/dlgparamsgeneral.h"
#include "qxpanel/dlgparamsinit.h"
#include "qxpanel/dlgparamsread.h"
#include "qxpanel/dlgprogress.h"
#include "qxpanel/operations.h"
#include "repository/KorMessageBox/KorMessageBoxFlags.h"
#include "ui_qxpaneldlg.h"

using namespace nsKORRepository;

namespace {

// Every command of the menu bar and of its menus, the menus themselves
// among them.
void setActionsEnabled(const QList<QAction*>& actions, bool enabled) {
  for (QAction* action : actions) {
    action->setEnabled(enabled);
    if (QMenu* menu = action->menu()) setActionsEnabled(menu->actions(), enabled);
  }
}

template <typename Dialog>
void runModal(QWidget* mainWindow) {
  Dialog dialog(mainWindow);
  dialog.exec();
}

}  // namespace

CQXPANELDlg::CQXPANELDlg(QWidget* parent) : CXDialog(102, parent), ui(std::make_unique<Ui::CQXPANELDlg>()) {
  ui->setupUi(this);
  layout()->setMenuBar(ui->menuBar);
  setWindowFlags(Qt::Window);
  setContextMenuPolicy(Qt::ActionsContextMenu);
  addAction(ui->aboutAction);

  connect(ui->primerAction, &QAction::triggered, this, [this] { runCommand(primerOperation); });
  connect(ui->harvestAction, &QAction::triggered, this, [this] { runCommand(harvestOperation); });
  connect(ui->generalSettingsAction, &QAction::triggered, this, [this] { runCommand(runModal<CDlgParamsGeneral>); });
  connect(ui->primerSettingsAction, &QAction::triggered, this, [this] { runCommand(runModal<CDlgParamsInit>); });
  connect(ui->harvestSettingsAction, &QAction::triggered, this, [this] { runCommand(runModal<CDlgParamsRead>); });
  connect(ui->aboutAction, &QAction::triggered, this, [this] { runCommand(runModal<CAboutDlg>); });

  showPicture();
  // Wide enough for the whole menu bar, which would otherwise hide its
  // last entries behind its overflow button at a large font.
  adjustSize();
  resize(size().expandedTo(QSize(ui->menuBar->sizeHint().width(), 0)));
  position_.RestorePosition(this);
}

void CQXPANELDlg::showPicture() {
  // Drawn from its SVG at the screen's pixel ratio, so that it stays sharp
  // on a scaled screen.
  const QString source = QStringLiteral(":/qxpanel/picture.svg");
  const QSize logical = QImageReader(source).size();
  const qreal ratio = devicePixelRatioF();
  QImageReader reader(source);
  reader.setScaledSize(logical * ratio);
  QPixmap picture = QPixmap::fromImageReader(&reader);
  picture.setDevicePixelRatio(ratio);
  ui->pictureLabel->setPixmap(picture);
}

bool CQXPANELDlg::event(QEvent* event) {
  // Shown on another screen, or the screen's pixel ratio changed.
  if (event->type() == QEvent::ScreenChangeInternal || event->type() == QEvent::Show) showPicture();
  return CXDialog::event(event);
}

CQXPANELDlg::~CQXPANELDlg() { position_.SavePosition(this); }

void CQXPANELDlg::setCommandsEnabled(bool enabled) { setActionsEnabled(ui->menuBar->actions(), enabled); }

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
  if (!commandRunning_) {
    CXDialog::done(result);
    return;
  }
  if (closeKept_) return;
  // An operation ends as Cancel ends it, when the user agrees.
  if (CDlgProgress* progress = CDlgProgress::current()) {
    if (!CDlgProgress::askToCancel(this)) return;
    if ((progress = CDlgProgress::current())) progress->reject();
  }
  closeKept_ = true;
  keptResult_ = result;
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
