// The desktop front end `qxpanel`.
#include "qxpanel/qxpanelapp.h"

int main(int argc, char** argv) {
  CQXPANELApp app(argc, argv);
  return app.run();
}
