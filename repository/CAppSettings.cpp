#include "repository/CAppSettings.h"

#include <QCoreApplication>
#include <algorithm>
#include <limits>

#include "repository/Paths.h"

namespace nsKORRepository {

namespace {

QString Key(const QString& section, const QString& name) { return section + QLatin1Char('/') + name; }

// QSettings keeps its group General as [%General] in the file; a plain
// [General] holds its values outside every group.
bool InRootGroup(const QString& section) { return section == QLatin1String("General"); }

}  // namespace

CAppSettings::CAppSettings()
    : m_settings(QSettings::NativeFormat, QSettings::UserScope, QString::fromLatin1(kOrganisation), ApplicationName()) {
}

QString CAppSettings::ApplicationName() {
  QString name;
  SplitPath(QCoreApplication::applicationFilePath(), nullptr, nullptr, &name, nullptr);
  return name.toUpper();
}

quint32 CAppSettings::ReadNumber(const QString& section, const QString& name, quint32 defaultValue) const {
  const QVariant value = Value(section, name);
  bool ok = false;
  qulonglong number = 0;
  switch (value.typeId()) {
    case QMetaType::QString: {
      // Digits only, and no more than fit: QVariant would wrap a larger
      // number round into 32 bits.
      const QString text = value.toString();
      ok = !text.isEmpty() && std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isDigit(); });
      if (ok) number = text.toULongLong(&ok);
      break;
    }
    case QMetaType::UInt:
    case QMetaType::ULongLong: number = value.toULongLong(&ok); break;
    case QMetaType::Int:
    case QMetaType::LongLong: {
      const qlonglong signedNumber = value.toLongLong(&ok);
      ok = ok && signedNumber >= 0;
      number = static_cast<qulonglong>(signedNumber);
      break;
    }
    default: break;
  }
  return ok && number <= std::numeric_limits<quint32>::max() ? static_cast<quint32>(number) : defaultValue;
}

QString CAppSettings::ReadText(const QString& section, const QString& name, const QString& defaultValue) const {
  // A text that the file holds as something else (a list, bytes) is unreadable.
  const QVariant value = Value(section, name);
  return value.typeId() == QMetaType::QString ? value.toString() : defaultValue;
}

void CAppSettings::WriteNumber(const QString& section, const QString& name, quint32 value) {
  Write(section, name, value);
}

void CAppSettings::WriteText(const QString& section, const QString& name, const QString& value) {
  Write(section, name, value);
}

// A value of a [General] edited by hand wins: the program never writes
// one there, so it is newer than the program's own.
QVariant CAppSettings::Value(const QString& section, const QString& name) const {
  if (InRootGroup(section) && m_settings.contains(name)) return m_settings.value(name);
  return m_settings.value(Key(section, name));
}

void CAppSettings::Write(const QString& section, const QString& name, const QVariant& value) {
  if (InRootGroup(section)) m_settings.remove(name);
  m_settings.setValue(Key(section, name), value);
}

}  // namespace nsKORRepository
