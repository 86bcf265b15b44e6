// The record viewer `qxview [FILE]`. With the single argument --version it
// prints its name and version (from its version record) instead, without
// a window.
#include <cstdio>
#include <cstring>

#include "qxview/qxviewapp.h"
#include "repository/CVersionInfo.h"

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    const nsKORRepository::CVersionInfo version;
    std::printf("%s %s (%s)\n", qPrintable(version.Text(QX_INTERNAL_NAME)), qPrintable(version.VersionText(4)),
                qPrintable(version.Text(QX_FILE_DESCRIPTION)));
    return 0;
  }
  CQXViewApp app(argc, argv);
  return app.run();
}
