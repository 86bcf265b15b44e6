// The main function of the desktop half's Qt Test programs.
//
//   QX_QT_TEST_MAIN(DialogUnitsTest)
//
// Every test program runs on the offscreen platform unless QT_QPA_PLATFORM
// names another, and with XDG_CONFIG_HOME set to a fresh temporary folder,
// so that QSettings reads and writes only there: a test never sees the
// user's settings or another test program's. Test classes that need a clean
// slate per test function clear their settings in init().
#pragma once

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QtGlobal>

#define QX_QT_TEST_MAIN(TestClass)                                                               \
  int main(int argc, char** argv) {                                                              \
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen"); \
    QTemporaryDir config_home;                                                                   \
    if (!config_home.isValid()) return 2;                                                        \
    qputenv("XDG_CONFIG_HOME", config_home.path().toLocal8Bit());                                \
    QApplication app(argc, argv);                                                                \
    TestClass test;                                                                              \
    return QTest::qExec(&test, argc, argv);                                                      \
  }
