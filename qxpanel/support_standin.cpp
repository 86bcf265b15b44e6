#include "qxpanel/support_standin.h"

#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QSettings>
#include <QTemporaryFile>

namespace nsKORRepository {

void CXDialog::PumpMessages() { QCoreApplication::processEvents(); }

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

QString CXComboBox::GetSelectedText() {
  int index = currentIndex();
  if (typed_) index = -1;
  typed_ = false;
  setCurrentIndex(index);
  if (index < 0) setEditText(QString());
  return currentText();
}

uint32_t CXComboBox::GetSelectedNumber(int base) {
  return uint32_t(strtoul(GetSelectedText().toLatin1().constData(), nullptr, base));
}

void CPersistentScreenPos::RestorePosition(QWidget* window) {
  QSettings s;
  s.beginGroup("WindowPos");
  const int left = s.value(prefix_ + "Left", 0).toInt(), right = s.value(prefix_ + "Right", 0).toInt();
  const int top = s.value(prefix_ + "Top", 0).toInt(), bottom = s.value(prefix_ + "Bottom", 0).toInt();
  if (left == 0 && right == 0 && top == 0 && bottom == 0) return;
  window->setGeometry(left, top, right - left, bottom - top);
}

void CPersistentScreenPos::SavePosition(QWidget* window) {
  QSettings s;
  s.beginGroup("WindowPos");
  const QRect r = window->normalGeometry();
  s.setValue(prefix_ + "Left", r.left());
  s.setValue(prefix_ + "Right", r.left() + r.width());
  s.setValue(prefix_ + "Top", r.top());
  s.setValue(prefix_ + "Bottom", r.top() + r.height());
}

bool CProcess::Start() {
  QStringList args = QProcess::splitCommand(commandLine_);
  if (args.isEmpty()) return false;
  const QString program = args.takeFirst();
  return QProcess::startDetached(program, args);
}

QString MakeTempFileName() {
  QTemporaryFile file(QDir::tempPath() + "/TmpXXXXXX");
  file.setAutoRemove(false);
  if (!file.open()) return QString();
  return file.fileName();
}

}  // namespace nsKORRepository
