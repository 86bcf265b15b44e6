#include "repository/DesktopStart.h"

#include <unistd.h>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <utility>

#include "repository/CVersionInfo.h"

namespace nsKORRepository {

namespace {

// The options that QGuiApplication, QApplication and the X platform take
// themselves, with or without a value.
const char* const kQtOptionsWithValue[] = {"-platform",        "-platformpluginpath",
                                           "-platformtheme",   "-plugin",
                                           "-qwindowgeometry", "-qwindowicon",
                                           "-qwindowtitle",    "-session",
                                           "-display",         "-name",
                                           "-title",           "-visual",
                                           "-geometry",        "-style",
                                           "-stylesheet"};
const char* const kQtOptions[] = {"-reverse", "-widgetcount", "-sync"};

bool OneOf(const char* argument, const char* const* names, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (std::strcmp(argument, names[i]) == 0) return true;
    // "-style=fusion" is taken as well as "-style fusion".
    const size_t length = std::strlen(names[i]);
    if (std::strncmp(argument, names[i], length) == 0 && argument[length] == '=') return true;
  }
  return false;
}

int Refuse(const DesktopCommandLine& line, const char* what, const char* argument) {
  std::fprintf(stderr, "%s: %s \"%s\"\nTry \"%s --help\".\n", line.name, what, argument, line.name);
  return 2;
}

QtMessageHandler g_previous = nullptr;
const char* g_name = nullptr;
bool g_watching = false;
QList<std::pair<QtMsgType, QString>>* g_held = nullptr;

void HoldMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type != QtFatalMsg) {
    if (g_held)
      g_held->append({type, message});
    else if (g_previous)
      g_previous(type, context, message);
    return;
  }
  if (!g_watching) {
    if (g_previous) g_previous(type, context, message);
    return;
  }
  // The only fatal message while the application object is built: no
  // platform could be started, which on a desktop means no display.
  const QByteArray display = qgetenv("DISPLAY");
  if (display.isEmpty()) {
    std::fprintf(stderr, "%s: cannot open the display (DISPLAY is not set)\n", g_name);
  } else {
    std::fprintf(stderr, "%s: cannot open the display \"%s\"\n", g_name, display.constData());
  }
  std::fflush(nullptr);
  // Qt is half built: no destructor of it may run.
  _exit(1);
}

}  // namespace

int AnswerCommandLine(const DesktopCommandLine& line, int argc, char** argv) {
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    if (options && std::strcmp(argument, "--") == 0) {
      options = false;
    } else if (options && (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0)) {
      std::fputs(line.help, stdout);
      return 0;
    } else if (options && std::strcmp(argument, "--help-all") == 0) {
      std::fputs(line.help, stdout);
      std::fputs("\nQt's own options:\n", stdout);
      for (const char* name : kQtOptionsWithValue) std::printf("  %s VALUE\n", name);
      for (const char* name : kQtOptions) std::printf("  %s\n", name);
      return 0;
    } else if (options && std::strcmp(argument, "--version") == 0) {
      std::printf("%s\n", qPrintable(CVersionInfo().Banner()));
      return 0;
    } else if (options && OneOf(argument, kQtOptionsWithValue, std::size(kQtOptionsWithValue))) {
      if (!std::strchr(argument, '=')) ++i;  // the value
    } else if (options && OneOf(argument, kQtOptions, std::size(kQtOptions))) {
    } else if (options && argument[0] == '-' && argument[1] != '\0') {
      return Refuse(line, "unknown option", argument);
    } else if (!line.takesFiles) {
      return Refuse(line, "unexpected argument", argument);
    }
  }
  return -1;
}

DisplayGuard::DisplayGuard(const char* name) {
  g_name = name;
  g_watching = true;
  g_held = new QList<std::pair<QtMsgType, QString>>;
  g_previous = qInstallMessageHandler(HoldMessage);
}

void DisplayGuard::Opened() {
  if (!g_watching) return;
  g_watching = false;
  QList<std::pair<QtMsgType, QString>>* held = std::exchange(g_held, nullptr);
  qInstallMessageHandler(g_previous);
  for (const auto& [type, message] : *held) {
    // What Qt said while it started, as it would have said it.
    switch (type) {
      case QtDebugMsg: qDebug("%s", qPrintable(message)); break;
      case QtInfoMsg: qInfo("%s", qPrintable(message)); break;
      case QtWarningMsg: qWarning("%s", qPrintable(message)); break;
      default: qCritical("%s", qPrintable(message)); break;
    }
  }
  delete held;
}

DisplayGuard::~DisplayGuard() { Opened(); }

}  // namespace nsKORRepository
