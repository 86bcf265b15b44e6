#include "qxpanel/progress_port.h"

#include <cstdint>

#include "qxpanel/dlgprogress.h"
#include "runtime/clock.h"
#include "runtime/clock_gate.h"
#include "runtime/user_port.h"

namespace {

constexpr uint64_t kPumpIntervalMs = 10;

// The coarse clock, read through a gate: a few calls between two readings
// share the last one (clock_gate.h). Its steps of a few milliseconds are
// fine for pumping every 10 ms.
ClockGate g_gate;
uint64_t now() { return gate_time(&g_gate, coarse_monotonic_ms); }

void pump(CDlgProgress* dialog) {
  dialog->showKeptLine();
  nsKORRepository::CXDialog::PumpMessages();
  dialog->setLastPumpMs(now());
}

void pumpWhenDue(CDlgProgress* dialog) {
  if (now() - dialog->lastPumpMs() >= kPumpIntervalMs) pump(dialog);
}

void showError(const char* text) {
  CDlgProgress* dialog = CDlgProgress::current();
  if (!dialog) return;
  dialog->keptLine().keepText("ERROR: ", text);
  pumpWhenDue(dialog);
}

void showStatus(const char* format, va_list args) {
  CDlgProgress* dialog = CDlgProgress::current();
  if (!dialog) return;
  dialog->keptLine().keepFormat(format, args);
  pumpWhenDue(dialog);
}

void clearStatus(char) {
  CDlgProgress* dialog = CDlgProgress::current();
  if (!dialog) return;
  dialog->keptLine().keepText("", "");
  pumpWhenDue(dialog);
}

bool pollKey(int* code) {
  CDlgProgress* dialog = CDlgProgress::current();
  if (!dialog) return false;
  pumpWhenDue(dialog);
  if (!dialog->cancelled()) return false;
  *code = kKeyEsc;
  return true;
}

// Cancel can always still come.
bool keysExhausted() { return false; }

// No console: banners and prompts are not shown.
void plainOutput(const char*) {}

const UserPort kProgressPort = {showError, showStatus, clearStatus, pollKey, keysExhausted, plainOutput};

}  // namespace

void installProgressPort() { set_user_port(&kProgressPort); }

void showProgressNow() {
  CDlgProgress* dialog = CDlgProgress::current();
  if (!dialog) return;
  dialog->showKeptLine();
  dialog->repaint();
  pump(dialog);
}
