#include "qxpanel/unsigned_field.h"

#include <QLineEdit>

#include "repository/KorMessageBox/AppMessageBox.h"
#include "repository/KorMessageBox/KorMessageBoxFlags.h"

std::optional<uint32_t> scanUnsigned(const QString& text, uint32_t largest) {
  const QString field = text.left(63);
  qsizetype at = 0;
  while (at < field.size() && field[at].isSpace()) ++at;
  if (at < field.size() && field[at] == QLatin1Char('+')) ++at;
  uint64_t value = 0;
  const qsizetype first = at;
  for (; at < field.size() && field[at] >= QLatin1Char('0') && field[at] <= QLatin1Char('9'); ++at) {
    value = value * 10 + uint64_t(field[at].unicode() - '0');
    if (value > largest) return std::nullopt;
  }
  if (at == first) return std::nullopt;
  return uint32_t(value);
}

void refuseUnsignedField(QWidget* dialog, QLineEdit* field, const QString& message) {
  nsKORRepository::AppMessageBox(
      message.isEmpty() ? QString::fromUtf8("Geben Sie eine positive ganze Zahl ein.") : message,
      nsKORRepository::MB_ICONWARNING | nsKORRepository::MB_OK, 0, 0, dialog);
  field->setFocus();
  field->selectAll();
}
