// The desktop front end `qxpanel`. With the single argument --version it
// prints its name and version (from its version record) instead, without
// a window.

#include "qxpanel/qxpanelapp.h"
#include "repository/CVersionInfo.h"

int main(int argc, char** argv) {
  if (nsKORRepository::PrintVersionIfAsked(argc, argv)) return 0;
  CQXPANELApp app(argc, argv);
  return app.run();
}
