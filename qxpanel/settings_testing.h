// Test support: the settings store of a test program starts empty, as on
// a fresh installation. Every Qt test program has a private configuration
// folder (repository/qt_test_main.h) and its own store, named after its
// program file; this clears it.
#pragma once

#include <QSettings>

#include "repository/CAppSettings.h"

inline void freshSettings() {
  QSettings(QString::fromLatin1(nsKORRepository::CAppSettings::kOrganisation),
            nsKORRepository::CAppSettings::ApplicationName())
      .clear();
}

// True when the store holds a value named `key` ("Section/Name").
inline bool storedSetting(const char* key) {
  return QSettings(QString::fromLatin1(nsKORRepository::CAppSettings::kOrganisation),
                   nsKORRepository::CAppSettings::ApplicationName())
      .contains(QString::fromLatin1(key));
}
