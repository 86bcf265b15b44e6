// Access keys in the dialogs: Alt and a letter moves to the control whose
// label or text underlines that letter, or presses that button. An
// Alt+letter that no control takes would otherwise reach a text field,
// which types the letter; in the fields of a dialog such a key is dropped.
#pragma once

class QWidget;

// Call once after setupUi(): covers every line edit below `dialog`, the
// edit fields of its combo boxes among them.
void keepAccessKeysOutOfFields(QWidget* dialog);
