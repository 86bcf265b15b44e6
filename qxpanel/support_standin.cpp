/*
 * Lets a combo box tell a picked entry from text typed by the user, whose edits set a flag, and
 * starts a command line as a detached program.
 */
#include "qxpanel/support_standin.h"

#include <QLineEdit>
#include <QProcess>

namespace nsKORRepository {

CXComboBox::CXComboBox(QWidget* parent) : QComboBox(parent) {
  setEditable(true);
  setInsertPolicy(QComboBox::NoInsert);
  connect(this, &QComboBox::editTextChanged, this, [this] {
    if (lineEdit() && lineEdit()->isModified()) typed_ = true;
  });
}

bool CXComboBox::SelectExact(const QString& text) {
  const int index = findText(text, Qt::MatchFixedString);
  if (index < 0) return false;
  setCurrentIndex(index);
  typed_ = false;
  return true;
}

bool CXComboBox::SelectNumber(uint32_t value, const char* format) {
  return SelectExact(QString::asprintf(format, value));
}

// Reading also changes the widget: after typing, the selection becomes none and the edit text is
// emptied, so a second call gives "" as well.
QString CXComboBox::GetSelectedText() {
  int index = currentIndex();
  if (typed_) index = -1;
  typed_ = false;
  setCurrentIndex(index);
  if (index < 0) setEditText(QString());
  return currentText();
}

// Without a selection the result is 0, because strtoul finds no digits in "".
uint32_t CXComboBox::GetSelectedNumber(int base) {
  return uint32_t(strtoul(GetSelectedText().toLatin1().constData(), nullptr, base));
}

bool CProcess::Start() {
  QStringList args = QProcess::splitCommand(commandLine_);
  if (args.isEmpty()) return false;
  const QString program = args.takeFirst();
  return QProcess::startDetached(program, args);
}

}  // namespace nsKORRepository
