/*
 * Asks for a record, a line or a file offset, counted from 0, and enables OK only while the number
 * lies below the chosen target's limit. New limits, another target and each edit of the number all
 * end in check(), which renews the range text and the button.
 */
#include "qxview/go_to_dialog.h"

#include <QPushButton>
#include <QStandardItemModel>
#include <algorithm>

#include "ui_go_to_dialog.h"

CGoToDialog::CGoToDialog(QWidget* parent) : QDialog(parent), ui(new Ui::CGoToDialog) {
  ui->setupUi(this);
  connect(ui->targetBox, &QComboBox::currentIndexChanged, this, &CGoToDialog::check);
  connect(ui->numberEdit, &QLineEdit::textChanged, this, &CGoToDialog::check);
  ui->numberEdit->setFocus();  // the number is typed at once; the target box is one Shift+Tab away
  check();
}

CGoToDialog::~CGoToDialog() = default;

void CGoToDialog::setLimits(uint64_t records, uint64_t lines, uint64_t fileSize) {
  limits_[Record] = records;
  limits_[Line] = lines;
  limits_[Offset] = fileSize;
  auto* items = qobject_cast<QStandardItemModel*>(ui->targetBox->model());
  for (int i = 0; i < 3; ++i)
    if (QStandardItem* item = items ? items->item(i) : nullptr) item->setEnabled(limits_[i] > 0);
  // Leaves a target that has nothing to go to: with limits 0, 500 and 9000 and index 0 chosen,
  // index 1 is taken. If all are 0, the target stays and OK is off.
  if (limits_[target()] == 0) {
    const auto usable = std::find_if(std::begin(limits_), std::end(limits_), [](uint64_t n) { return n > 0; });
    if (usable != std::end(limits_)) setTarget(Target(usable - std::begin(limits_)));
  }
  check();
}

void CGoToDialog::setTarget(Target target) { ui->targetBox->setCurrentIndex(int(target)); }

// A box without a selection gives -1; the clamp keeps the index inside limits_.
CGoToDialog::Target CGoToDialog::target() const { return Target(std::clamp(ui->targetBox->currentIndex(), 0, 2)); }

std::optional<uint64_t> CGoToDialog::parseNumber(const QString& text) {
  const QString t = text.trimmed();
  bool ok = false;
  qulonglong n = 0;
  if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
    n = t.mid(2).toULongLong(&ok, 16);
  } else if (!t.isEmpty() && std::all_of(t.begin(), t.end(), [](QChar c) { return c >= u'0' && c <= u'9'; })) {
    // Only plain digits get here, so a sign is refused; a number beyond 64 bits clears `ok`.
    n = t.toULongLong(&ok, 10);
  }
  if (!ok) return std::nullopt;
  return uint64_t(n);
}

std::optional<uint64_t> CGoToDialog::number() const {
  const std::optional<uint64_t> n = parseNumber(ui->numberEdit->text());
  // The limit is a count: of 500 lines the last is 499, and a limit of 0 refuses every number.
  if (!n || *n >= limits_[target()]) return std::nullopt;
  return n;
}

void CGoToDialog::check() {
  const uint64_t limit = limits_[target()];
  ui->rangeLabel->setText(limit > 0 ? tr("0 to %1").arg(limit - 1) : QString());
  ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(number().has_value());
}
