/*
 * Fills the form from a FieldChoice and reads it back, and closes on OK only when an extractor can
 * be made from the choice. updateEnabled() leaves only the widgets of the chosen kind, column or
 * pattern, open to input.
 */
#include "qxview/fielddialog.h"

#include <QPushButton>

#include "qxview/field_series.h"

#include "ui_fielddialog.h"

CFieldDialog::CFieldDialog(QWidget* parent) : QDialog(parent), ui(new Ui::CFieldDialog) {
  ui->setupUi(this);
  connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &CFieldDialog::accept);
  connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &CFieldDialog::reject);
  connect(ui->columnButton, &QRadioButton::toggled, this, &CFieldDialog::updateEnabled);
  // No signal has come yet, so the first enabled state is set here.
  updateEnabled();
}

CFieldDialog::~CFieldDialog() = default;

void CFieldDialog::setChoice(const FieldChoice& choice) {
  ui->columnButton->setChecked(choice.kind == FieldChoice::Column);
  ui->patternButton->setChecked(choice.kind == FieldChoice::Pattern);
  // The enum value is the item's position, here and in choice(), so the form must list the
  // delimiters in the enum's order.
  ui->delimiterBox->setCurrentIndex(choice.delimiter);
  ui->columnNumberBox->setValue(int(choice.column));
  ui->patternEdit->setText(choice.pattern);
  ui->groupBox->setValue(int(choice.group));
  updateEnabled();
}

FieldChoice CFieldDialog::choice() const {
  FieldChoice choice;
  choice.kind = ui->patternButton->isChecked() ? FieldChoice::Pattern : FieldChoice::Column;
  choice.delimiter = FieldChoice::Delimiter(ui->delimiterBox->currentIndex());
  choice.column = unsigned(ui->columnNumberBox->value());
  choice.pattern = ui->patternEdit->text();
  // Values of the kind not chosen are read too, so they are kept for the next opening.
  choice.group = unsigned(ui->groupBox->value());
  return choice;
}

void CFieldDialog::accept() {
  // Made only to test the choice; on failure its error is shown and the dialog stays open.
  const recordfile::FieldExtractor::Made made = recordfile::FieldExtractor::make(fieldSpec(choice()));
  if (!made.extractor) {
    ui->errorLabel->setText(QString::fromStdString(made.error));
    return;
  }
  QDialog::accept();
}

void CFieldDialog::updateEnabled() {
  const bool column = ui->columnButton->isChecked();
  ui->delimiterBox->setEnabled(column);
  ui->columnNumberBox->setEnabled(column);
  ui->patternEdit->setEnabled(!column);
  ui->groupBox->setEnabled(!column);
  ui->errorLabel->clear();
}
