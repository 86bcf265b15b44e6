// The desktop front end `qxpanel`. --help and --version answer on the
// terminal without a window (repository/DesktopStart.h).

#include "qxpanel/qxpanelapp.h"
#include "repository/DesktopStart.h"

namespace {

const nsKORRepository::DesktopCommandLine kCommandLine = {
    "qxpanel",
    "Usage: qxpanel\n"
    "The desktop front end of the Quorvex PC tools: prepares (Primer) and reads\n"
    "(Harvest) a logger's card from a small window.\n"
    "\n"
    "  --help     show this help and end\n"
    "  --version  show the program's name and version and end\n",
    false};

}  // namespace

int main(int argc, char** argv) { return nsKORRepository::RunDesktopProgram<CQXPANELApp>(kCommandLine, argc, argv); }
