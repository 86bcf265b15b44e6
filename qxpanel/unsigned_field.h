// An edit field that holds an unsigned decimal number: leading blanks are
// skipped, the characters after the number ignored, and at most the first
// 63 characters looked at (as the toolkit's "%u" scan reads it). A sign
// "-" or a number above the field's largest value is no number for it:
// such a value would wrap round when it is stored.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>

class QLineEdit;
class QWidget;

// Nothing when no number from 0 to `largest` can be read.
std::optional<uint32_t> scanUnsigned(const QString& text, uint32_t largest);

// Refuses the field's text: the message (by default "Geben Sie eine
// positive ganze Zahl ein."), then the focus on the field with its text
// selected.
void refuseUnsignedField(QWidget* dialog, QLineEdit* field, const QString& message = QString());
