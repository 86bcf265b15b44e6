#include "repository/CAppSettings.h"

#include <QCoreApplication>

#include "repository/Paths.h"

namespace nsKORRepository {

namespace {

QString Key(const QString& section, const QString& name) { return section + QLatin1Char('/') + name; }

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
  bool ok = false;
  const quint32 value = m_settings.value(Key(section, name)).toUInt(&ok);
  return ok ? value : defaultValue;
}

QString CAppSettings::ReadText(const QString& section, const QString& name, const QString& defaultValue) const {
  // A text that the file holds as something else (a list, bytes) is unreadable.
  const QVariant value = m_settings.value(Key(section, name));
  return value.typeId() == QMetaType::QString ? value.toString() : defaultValue;
}

void CAppSettings::WriteNumber(const QString& section, const QString& name, quint32 value) {
  m_settings.setValue(Key(section, name), value);
}

void CAppSettings::WriteText(const QString& section, const QString& name, const QString& value) {
  m_settings.setValue(Key(section, name), value);
}

}  // namespace nsKORRepository
