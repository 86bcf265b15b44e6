/*
 * Builds sorted lists by insertion: prepareFormLists() empties such a list and feeds its entries
 * back through addEntry(), which also takes later additions, so both follow one order.
 */
#include "qxpanel/form_lists.h"

#include <QComboBox>
#include <QWidget>
#include <utility>
#include <vector>

namespace {

bool isSorted(const QComboBox* combo) { return combo->property("sorted").toBool(); }

// The index before which `text` belongs; equal texts keep their order.
int sortedPlace(const QComboBox* combo, const QString& text) {
  // Steps past entries that compare less or equal, so a new text lands behind its equals: "b"
  // added to "a", "B", "c" gets index 2.
  int place = 0;
  while (place < combo->count() && QString::compare(combo->itemText(place), text, Qt::CaseInsensitive) <= 0) ++place;
  return place;
}

}  // namespace

void prepareFormLists(QWidget* form) {
  for (QComboBox* combo : form->findChildren<QComboBox*>()) {
    if (isSorted(combo)) {
      // Copied out first because clear() destroys the entries; text and user data are what the
      // rebuild carries over.
      std::vector<std::pair<QString, QVariant>> entries;
      for (int i = 0; i < combo->count(); ++i) entries.emplace_back(combo->itemText(i), combo->itemData(i));
      combo->clear();
      for (const auto& [text, data] : entries) addEntry(combo, text, data);
    }
    combo->setCurrentIndex(-1);
  }
}

int addEntry(QComboBox* combo, const QString& text, const QVariant& data) {
  // Read before the insertion, because inserting into an empty combo box makes the new entry
  // current.
  const int selected = combo->currentIndex();
  const int place = isSorted(combo) ? sortedPlace(combo, text) : combo->count();
  combo->insertItem(place, text, data);
  if (selected < 0) combo->setCurrentIndex(-1);
  return place;
}
