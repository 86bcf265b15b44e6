#include "qxpanel/dlginitcomment.h"

#include <QFontMetrics>
#include <limits>

#include "cardformat/card_layout.h"
#include "qxpanel/access_keys.h"
#include "qxpanel/settings.h"
#include "repository/KorMessageBox/AppMessageBox.h"
#include "repository/KorMessageBox/KorMessageBoxFlags.h"
#include "ui_dlginitcomment.h"

CDlgInitComment::CDlgInitComment(QWidget* parent) : CXDialog(138, parent), ui(std::make_unique<Ui::CDlgInitComment>()) {
  ui->setupUi(this);
  keepAccessKeysOutOfFields(this);
  connect(ui->okButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
  // The field takes any length (a line edit would cut a pasted text at
  // 32767 characters without a word); OK checks it against the card.
  ui->commentEdit->setMaxLength(std::numeric_limits<int>::max());
  ui->commentEdit->setText(readSetting(Settings::Comment));
  fitTitle();
}

// The window manager draws the title, often in bold, between the window's
// icon and its buttons: the window is made wide enough for the whole
// title and about eight lines' height of them.
void CDlgInitComment::fitTitle() {
  QFont bold = font();
  bold.setBold(true);
  const QFontMetrics metrics(bold);
  const int needed = metrics.horizontalAdvance(windowTitle()) + 8 * metrics.height();
  if (minimumWidth() < needed) setMinimumWidth(needed);
}

// Needs the complete Ui class, which the header only declares.
CDlgInitComment::~CDlgInitComment() = default;

void CDlgInitComment::accept() {
  const QString comment = ui->commentEdit->text();
  // The card holds the comment's bytes as the preparation writes them.
  const qsizetype bytes = comment.toLocal8Bit().size();
  if (bytes > qsizetype(kCommentMax)) {
    nsKORRepository::AppMessageBox(
        QStringLiteral("The comment is too long for the card: %1 bytes (max. %2 bytes).").arg(bytes).arg(kCommentMax),
        nsKORRepository::MB_ICONWARNING | nsKORRepository::MB_OK, 0, 0, this);
    ui->commentEdit->setFocus();
    return;
  }
  if (!comment.isEmpty()) writeSetting(Settings::Comment, comment);
  CXDialog::accept();
}
