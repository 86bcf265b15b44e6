// qxpanel with loop devices taken for card readers (loop_readers.h), for
// the test of a user who is not root with a card reader.
#include "qxpanel/qxpanelapp.h"
#include "repository/DesktopStart.h"
#include "tests/cardreader/loop_readers.h"

namespace {

const nsKORRepository::DesktopCommandLine kCommandLine = {
    "qx-loop-panel", "Usage: qx-loop-panel\nqxpanel with loop devices taken for card readers.\n", false};

}  // namespace

int main(int argc, char** argv) {
  take_loop_devices_for_card_readers();
  return nsKORRepository::RunDesktopProgram<CQXPANELApp>(kCommandLine, argc, argv);
}
