/*
 * Loads the settings for a reading into the form and writes them back on OK. Browsing changes only
 * the file name field, so a chosen name, like any other edit here, is lost on Cancel.
 */
#include "qxpanel/dlgparamsread.h"

#include "qxpanel/access_keys.h"
#include "qxpanel/form_lists.h"
#include "qxpanel/save_file_dialog.h"
#include "qxpanel/settings.h"
#include "qxpanel/stored_choice.h"
#include "ui_dlgparamsread.h"

CDlgParamsRead::CDlgParamsRead(QWidget* parent) : CXDialog(132, parent), ui(std::make_unique<Ui::CDlgParamsRead>()) {
  ui->setupUi(this);
  keepAccessKeysOutOfFields(this);
  prepareFormLists(this);
  connect(ui->okButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
  connect(ui->browseButton, &QPushButton::clicked, this, &CDlgParamsRead::onBrowse);

  ui->fileNameEdit->setText(readSetting(Settings::FileData));
  // Any value but 0 ticks the box, and accept() writes 1 for a ticked one: a stored 2 becomes 1
  // after OK.
  ui->timeStampCheckBox->setChecked(readSetting(Settings::TimeStamp) != 0);
  ui->commentFileCheckBox->setChecked(readSetting(Settings::CreateComment) != 0);
  ui->optionFileCheckBox->setChecked(readSetting(Settings::CreateOpts) != 0);
  selectStored(ui->formatBox, Settings::Format);
  selectStored(ui->filterBox, Settings::Filter);
}

CDlgParamsRead::~CDlgParamsRead() = default;

void CDlgParamsRead::onBrowse() {
  // Starts from the field's present text, not the stored name, so an edit made before browsing
  // counts. Without a choice the result is empty and the field keeps its text.
  const std::optional<QString> chosen = saveFileDialog().choose(this, ui->fileNameEdit->text());
  if (chosen) ui->fileNameEdit->setText(*chosen);
}

void CDlgParamsRead::accept() {
  writeSetting(Settings::FileData, ui->fileNameEdit->text());
  writeSetting(Settings::Format, ui->formatBox->GetSelectedText());
  writeSetting(Settings::Filter, ui->filterBox->GetSelectedText());
  writeSetting(Settings::TimeStamp, ui->timeStampCheckBox->isChecked() ? 1 : 0);
  writeSetting(Settings::CreateComment, ui->commentFileCheckBox->isChecked() ? 1 : 0);
  writeSetting(Settings::CreateOpts, ui->optionFileCheckBox->isChecked() ? 1 : 0);
  writeSetting(Settings::Review, 0);
  CXDialog::accept();
}
