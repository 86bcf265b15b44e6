#include "repository/KorMessageBox/SystemMessageBox.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include "repository/KorMessageBox/BoxMetrics.h"
#include "repository/KorMessageBox/ButtonSets.h"
#include "repository/KorMessageBox/ButtonTexts.h"
#include "repository/KorMessageBox/KorMessageBoxFlags.h"

namespace nsKORRepository {

namespace {

QMessageBox::StandardButton StandardButtonOf(int command) {
  switch (command) {
    case IDOK: return QMessageBox::Ok;
    case IDCANCEL: return QMessageBox::Cancel;
    case IDABORT: return QMessageBox::Abort;
    case IDRETRY: return QMessageBox::Retry;
    case IDIGNORE: return QMessageBox::Ignore;
    case IDYES: return QMessageBox::Yes;
    case IDNO: return QMessageBox::No;
    default: return QMessageBox::NoButton;
  }
}

}  // namespace

int SystemMessageBox(QWidget* owner, const QString& message, const QString& caption, uint32_t type) {
  QPointer<QMessageBox> box = new QMessageBox(owner);
  box->setWindowModality(Qt::ApplicationModal);
  box->setTextFormat(Qt::PlainText);
  box->setText(message);
  box->setWindowTitle(caption);
  box->setIconPixmap(SystemIcon(type).pixmap(MessageIconSize()));
  if (type & MB_TOPMOST) box->setWindowFlag(Qt::WindowStaysOnTopHint);

  // The set's buttons, with the desktop's standard buttons where it has
  // them; Escape and Close follow the desktop box's own rules.
  const ButtonSet set = ButtonSetOf(type);
  QHash<QAbstractButton*, int> commands;
  QList<QPushButton*> order;
  for (const SetButton& b : set.buttons) {
    QPushButton* button;
    if (const QMessageBox::StandardButton standard = StandardButtonOf(b.command); standard != QMessageBox::NoButton)
      button = box->addButton(standard);
    else
      button =
          box->addButton(QString::fromLatin1(kButtonTextTable[b.text_index].default_text), QMessageBox::AcceptRole);
    commands.insert(button, b.command);
    order << button;
  }
  if (!order.isEmpty()) box->setDefaultButton(order[DefaultButtonPosition(type, static_cast<int>(order.size())) - 1]);

  box->exec();
  if (!box) return -1;
  const int result = commands.value(box->clickedButton(), -1);
  delete box;
  return result;
}

}  // namespace nsKORRepository
