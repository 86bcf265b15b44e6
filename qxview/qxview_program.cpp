// The record viewer `qxview [FILE...]`. --help and --version answer on the
// terminal without a window (repository/DesktopStart.h).
#include "qxview/qxview_app.h"
#include "repository/DesktopStart.h"

namespace {

const nsKORRepository::DesktopCommandLine kCommandLine = {
    "qxview",
    "Usage: qxview [FILE...]\n"
    "Shows a Quorvex record file: overview, records, stream, plot.\n"
    "\n"
    "  FILE       a record file to open, each in a window of its own\n"
    "  --help     show this help and end\n"
    "  --version  show the program's name and version and end\n",
    true};

}  // namespace

int main(int argc, char** argv) { return nsKORRepository::RunDesktopProgram<CQXViewApp>(kCommandLine, argc, argv); }
