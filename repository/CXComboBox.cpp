/*
 * Keeps the edit field and the list selection in step. Selecting goes through SelectExact, reading
 * through GetSelectedText, which first settles typed text on an item or on none; the number forms
 * build on these two.
 */
#include "repository/CXComboBox.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace nsKORRepository {

namespace {

// strtoul with a 32-bit result: a negative number wraps modulo 2^32 and a
// magnitude beyond 32 bits gives the maximum, whatever the width of long.
quint32 ParseUnsigned32(const char* text, int base) {
  errno = 0;
  const unsigned long long converted = std::strtoull(text, nullptr, base);  // negated after a '-'
  const char* p = text;
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  const bool negative = *p == '-';
  // For "-5" strtoull gives 2^64 - 5; negating restores 5 for the range test, and the return wraps
  // it to 0xFFFFFFFB.
  const unsigned long long magnitude = negative ? 0ull - converted : converted;
  if (errno == ERANGE || magnitude > 0xFFFFFFFFull) return 0xFFFFFFFFu;
  const auto value = static_cast<quint32>(magnitude);
  return negative ? 0u - value : value;
}

}  // namespace

CXComboBox::CXComboBox(QWidget* parent) : QComboBox(parent) {
  setEditable(true);
  setInsertPolicy(QComboBox::NoInsert);
  setCompleter(nullptr);
}

CXComboBox::~CXComboBox() = default;

bool CXComboBox::SelectExact(const QString& text) {
  // Stored before the test, so a miss overwrites an earlier hit with -1.
  m_lastExact = findText(text, Qt::MatchFixedString);
  if (m_lastExact < 0) return false;
  setCurrentIndex(m_lastExact);
  return true;
}

bool CXComboBox::SelectNumber(unsigned value, const char* format) {
  return SelectExact(QString::asprintf(format, value));
}

QString CXComboBox::GetSelectedText() {
  int index = currentIndex();
  // Typing does not move currentIndex, so differing text is looked up; -1 then clears selection
  // and field.
  if (isEditable() && currentText() != itemText(index)) index = findText(currentText(), Qt::MatchFixedString);
  setCurrentIndex(index);
  return currentText();
}

quint32 CXComboBox::GetSelectedNumber(int base) {
  return ParseUnsigned32(GetSelectedText().toLatin1().constData(), base);
}

}  // namespace nsKORRepository
