#include "qxpanel/settings.h"

#include <QSettings>

// Local stand-in for the UI support library's application settings helper
// (not on this branch yet): the same store, QSettings of the application's
// organisation and name.
namespace {

QString key(const char* section, const char* name) {
  return QString::fromLatin1(section) + QLatin1Char('/') + QString::fromLatin1(name);
}

}  // namespace

uint32_t readSetting(const NumberSetting& setting) {
  const QVariant value = QSettings().value(key(setting.section, setting.name));
  bool ok = false;
  const qlonglong number = value.toString().trimmed().toLongLong(&ok);
  return ok ? uint32_t(quint64(number)) : setting.fallback;
}

QString readSetting(const TextSetting& setting) {
  const QVariant value = QSettings().value(key(setting.section, setting.name));
  return value.isValid() ? value.toString() : QString::fromLatin1(setting.fallback);
}

void writeSetting(const NumberSetting& setting, uint32_t value) {
  QSettings().setValue(key(setting.section, setting.name), value);
}

void writeSetting(const TextSetting& setting, const QString& value) {
  QSettings().setValue(key(setting.section, setting.name), value);
}
