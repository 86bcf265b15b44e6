/*
 * Reads a number from edit-field text, and sends the user back to a field whose text is refused.
 */
#include "qxpanel/unsigned_field.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <cstdio>

std::optional<uint32_t> scanUnsigned(const QString& text) {
  // The cut comes after the conversion, so it counts bytes of the local encoding.
  const QByteArray field = text.toLocal8Bit().left(63);
  unsigned value = 0;
  if (std::sscanf(field.constData(), "%u", &value) != 1) return std::nullopt;
  return uint32_t(value);
}

void refuseUnsignedField(QWidget* dialog, QLineEdit* field) {
  QMessageBox::warning(dialog, QCoreApplication::applicationName(),
                       QString::fromUtf8("Geben Sie eine positive ganze Zahl ein."));
  field->setFocus();
  field->selectAll();
}
