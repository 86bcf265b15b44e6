// An edit field that holds an unsigned decimal number, read as the
// toolkit's "%u" scan reads it: leading blanks skipped, the characters
// after the number ignored, at most the first 63 characters looked at.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>

class QLineEdit;
class QWidget;

// Nothing when no number can be read.
std::optional<uint32_t> scanUnsigned(const QString& text);

// Refuses the field's text: the message "Geben Sie eine positive ganze
// Zahl ein.", then the focus on the field with its text selected.
void refuseUnsignedField(QWidget* dialog, QLineEdit* field);
