// Test support: a window's picture for the documentation, as the platform
// draws it, saved as qxpanel-<name>.png beside the test program (docs/
// holds copies).
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QTest>
#include <QWidget>

inline bool saveScreenshot(QWidget* window, const char* name) {
  window->show();
  if (!QTest::qWaitForWindowExposed(window)) return false;
  const QString path =
      QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("qxpanel-%1.png").arg(name));
  return window->grab().save(path);
}
