// An editable combo box with selection by exact text or by number, and the
// selected item read back as text or number.
#pragma once

#include <QComboBox>

namespace nsKORRepository {

class CXComboBox : public QComboBox {
  Q_OBJECT
 public:
  // Editable: the user may type into the edit field. What is typed is never
  // added to the list, and is not completed from it.
  explicit CXComboBox(QWidget* parent = nullptr);
  ~CXComboBox() override;

  // Searches the list from its start for an item whose whole text equals
  // `text`, ignoring case, and selects it when found. The index found (-1
  // when none) is kept; without a match the selection stays as it was.
  bool SelectExact(const QString& text);
  // SelectExact of `value` formatted with `format`, a printf format with
  // one conversion of an unsigned int (such as "%u").
  bool SelectNumber(unsigned value, const char* format);
  int LastExactMatch() const { return m_lastExact; }

  // Selects the current item again and returns its text, so the edit field
  // shows the item's own text. Typed text selects the item it names (the
  // exact search above), or nothing: then the text is empty.
  QString GetSelectedText();
  // GetSelectedText read as an unsigned 32-bit number in `base`, the way
  // strtoul reads it: leading blanks and a sign, the digits up to the first
  // character that is not one; 0 when there are none, 0xFFFFFFFF beyond
  // 32 bits.
  quint32 GetSelectedNumber(int base);

 private:
  int m_lastExact = -1;
};

}  // namespace nsKORRepository
