/*
 * Moves a field choice between FieldChoice and the widgets of the form, and lets OK close the
 * dialog only when an extractor can be made from the choice. The purpose decides which widgets are
 * shown and, through updateEnabled(), when the decimal comma can be set. Combo box positions are
 * cast straight to and from the enums, so the form's items must stand in the order of the enum
 * values.
 */
#include "qxview/field_dialog.h"

#include <QPushButton>

#include "qxview/field_series.h"

#include "ui_field_dialog.h"

CFieldDialog::CFieldDialog(Purpose purpose, QWidget* parent)
    : QDialog(parent), ui(new Ui::CFieldDialog), purpose_(purpose) {
  ui->setupUi(this);
  const bool time = purpose == TimeColumn;
  if (time) setWindowTitle(tr("Time Axis"));
  ui->axisLabel->setVisible(!time);
  ui->axisBox->setVisible(!time);
  ui->timeFormatLabel->setVisible(time);
  ui->timeFormatBox->setVisible(time);
  connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &CFieldDialog::accept);
  connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &CFieldDialog::reject);
  connect(ui->columnButton, &QRadioButton::toggled, this, &CFieldDialog::updateEnabled);
  connect(ui->timeFormatBox, &QComboBox::currentIndexChanged, this, &CFieldDialog::updateEnabled);
  // The signals come only on a change, so the first enabled state has to be set here.
  updateEnabled();
}

// Defined here, where Ui::CFieldDialog is complete: the unique_ptr cannot delete a type that the
// header only declares.
CFieldDialog::~CFieldDialog() = default;

void CFieldDialog::setChoice(const FieldChoice& choice) {
  ui->columnButton->setChecked(choice.kind == FieldChoice::Column);
  ui->patternButton->setChecked(choice.kind == FieldChoice::Pattern);
  ui->delimiterBox->setCurrentIndex(choice.delimiter);
  ui->columnNumberBox->setValue(int(choice.column));
  ui->patternEdit->setText(choice.pattern);
  ui->groupBox->setValue(int(choice.group));
  ui->decimalCommaBox->setChecked(choice.decimalComma);
  // The buttons send toggled() only when their state changes; this call also clears an old error
  // when just the other widgets got new values.
  updateEnabled();
}

FieldChoice CFieldDialog::choice() const {
  FieldChoice choice;
  choice.kind = ui->patternButton->isChecked() ? FieldChoice::Pattern : FieldChoice::Column;
  choice.delimiter = FieldChoice::Delimiter(ui->delimiterBox->currentIndex());
  choice.column = unsigned(ui->columnNumberBox->value());
  choice.pattern = ui->patternEdit->text();
  choice.group = unsigned(ui->groupBox->value());
  choice.decimalComma = ui->decimalCommaBox->isChecked();
  return choice;
}

bool CFieldDialog::rightAxis() const { return ui->axisBox->currentIndex() == 1; }
void CFieldDialog::setRightAxis(bool right) { ui->axisBox->setCurrentIndex(right ? 1 : 0); }
TimeFormat CFieldDialog::timeFormat() const { return TimeFormat(ui->timeFormatBox->currentIndex()); }
void CFieldDialog::setTimeFormat(TimeFormat format) { ui->timeFormatBox->setCurrentIndex(int(format)); }

void CFieldDialog::accept() {
  // Making the extractor is the whole check: it is dropped again, and the caller makes its own
  // from choice(). On failure the dialog stays open and shows why.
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
  // Only seconds are a number that may have a decimal comma; the clock
  // formats take either mark before the milliseconds.
  ui->decimalCommaBox->setEnabled(purpose_ == PlotField || timeFormat() == TimeFormat::seconds);
  ui->errorLabel->clear();
}
