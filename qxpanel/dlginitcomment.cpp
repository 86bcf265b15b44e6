#include "qxpanel/dlginitcomment.h"

#include "qxpanel/settings.h"
#include "ui_dlginitcomment.h"

CDlgInitComment::CDlgInitComment(QWidget* parent) : CXDialog(138, parent), ui(std::make_unique<Ui::CDlgInitComment>()) {
  ui->setupUi(this);
  connect(ui->okButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
  ui->commentEdit->setText(readSetting(Settings::Comment));
}

CDlgInitComment::~CDlgInitComment() = default;

void CDlgInitComment::accept() {
  const QString comment = ui->commentEdit->text();
  if (!comment.isEmpty()) writeSetting(Settings::Comment, comment);
  CXDialog::accept();
}
