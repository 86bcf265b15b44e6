/*
 * Copies the stored settings into the form's controls when the dialog is built and writes them
 * back only in accept(). Cancel therefore leaves the settings as they were, and a file name chosen
 * in onBrowse() stays in the text field until OK stores it as FileData.
 */
#include "qxpanel/dlgparamsread.h"

#include "qxpanel/form_lists.h"
#include "qxpanel/save_file_dialog.h"
#include "qxpanel/settings.h"
#include "ui_dlgparamsread.h"

CDlgParamsRead::CDlgParamsRead(QWidget* parent) : CXDialog(132, parent), ui(std::make_unique<Ui::CDlgParamsRead>()) {
  ui->setupUi(this);
  // Must come before the SelectExact() calls below: it leaves each list without a selection, so
  // run after them it would undo their work.
  prepareFormLists(this);
  connect(ui->ctl1, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui->ctl2, &QPushButton::clicked, this, &QDialog::reject);
  connect(ui->ctl1015, &QPushButton::clicked, this, &CDlgParamsRead::onBrowse);

  ui->ctl1010->setText(readSetting(Settings::FileData));
  ui->ctl1017->setChecked(readSetting(Settings::TimeStamp) != 0);
  ui->ctl1018->setChecked(readSetting(Settings::CreateComment) != 0);
  ui->ctl1020->setChecked(readSetting(Settings::CreateOpts) != 0);
  ui->ctl1013->SelectExact(readSetting(Settings::Format));
  ui->ctl1014->SelectExact(readSetting(Settings::Filter));
}

CDlgParamsRead::~CDlgParamsRead() = default;

void CDlgParamsRead::onBrowse() {
  // An empty optional means that no name was chosen; the field then keeps its text.
  const std::optional<QString> chosen = saveFileDialog().choose(this, ui->ctl1010->text());
  if (chosen) ui->ctl1010->setText(*chosen);
}

void CDlgParamsRead::accept() {
  writeSetting(Settings::FileData, ui->ctl1010->text());
  writeSetting(Settings::Format, ui->ctl1013->GetSelectedText());
  writeSetting(Settings::Filter, ui->ctl1014->GetSelectedText());
  writeSetting(Settings::TimeStamp, ui->ctl1017->isChecked() ? 1 : 0);
  writeSetting(Settings::CreateComment, ui->ctl1018->isChecked() ? 1 : 0);
  writeSetting(Settings::CreateOpts, ui->ctl1020->isChecked() ? 1 : 0);
  writeSetting(Settings::Review, 0);
  CXDialog::accept();
}
