// Test support: the settings store of a test program starts empty, as on
// a fresh installation. Every Qt test program has a private configuration
// folder (repository/qt_test_main.h); this names the application as the
// front end does and clears its settings.
#pragma once

#include <QCoreApplication>
#include <QSettings>

inline void freshSettings() {
  QCoreApplication::setOrganizationName(QStringLiteral("KOR Labs"));
  QCoreApplication::setApplicationName(QStringLiteral("QXPANEL"));
  QSettings().clear();
}
