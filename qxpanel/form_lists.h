// The lists of a form as the dialogs expect them. A list starts without a
// selection, its field empty, also after its first entry is added (a
// QComboBox would select that one). A combo box whose form gives it the
// property "sorted" keeps its entries in order of their texts, compared
// without regard to case, both those of the form and those added later.
#pragma once

#include <QString>
#include <QVariant>

class QComboBox;
class QWidget;

// Sorts the form's entries of every sorted list below `form` and leaves
// every list without a selection; call it once after setupUi().
void prepareFormLists(QWidget* form);

// Adds an entry: in its sorted place when the list is sorted, else at the
// end; the selection stays as it was. Returns the entry's index.
int addEntry(QComboBox* combo, const QString& text, const QVariant& data = QVariant());
