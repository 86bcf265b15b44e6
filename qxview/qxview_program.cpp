// The record viewer `qxview [FILE]`. With the single argument --version it
// prints its name and version (from its version record) instead, without
// a window.
#include "qxview/qxview_app.h"
#include "repository/CVersionInfo.h"

int main(int argc, char** argv) {
  if (nsKORRepository::PrintVersionIfAsked(argc, argv)) return 0;
  CQXViewApp app(argc, argv);
  return app.run();
}
