#include "qxpanel/progress_port.h"

#include <QByteArray>
#include <QWindow>
#include <cstdint>

#include "qxpanel/dlgprogress.h"
#include "runtime/clock.h"
#include "runtime/clock_gate.h"
#include "runtime/user_port.h"

namespace {

constexpr uint64_t kPumpIntervalMs = kProgressPumpMs;
constexpr uint64_t kShowIntervalMs = kProgressShowMs;

// When the events were last pumped for the current window. The coarse
// clock is read through a gate: a few calls between two readings share the
// last one (clock_gate.h); its steps of a few milliseconds are fine for
// pumping every 10 ms. A new window starts afresh and is pumped at once.
struct Pumping {
  unsigned dialog = 0;  // the window's serial
  ClockGate gate;
  uint64_t last = 0;
  uint64_t shown = 0;  // when the kept lines were last shown
  bool ever_shown = false;
};
Pumping g_pumping;

uint64_t now() { return gate_time(&g_pumping.gate, coarse_monotonic_ms); }

void pump(CDlgProgress* dialog) {
  const uint64_t t = now();
  if (!g_pumping.ever_shown || t - g_pumping.shown >= kShowIntervalMs) {
    dialog->showKept();
    g_pumping.shown = t;
    g_pumping.ever_shown = true;
  }
  nsKORRepository::CXDialog::PumpMessages();
  g_pumping.last = now();
}

void pumpWhenDue(CDlgProgress* dialog) {
  if (dialog->serial() != g_pumping.dialog) {
    g_pumping = Pumping();
    g_pumping.dialog = dialog->serial();
  }
  if (now() - g_pumping.last >= kPumpIntervalMs) pump(dialog);
}

void showError(const char* text) {
  CDlgProgress* dialog = CDlgProgress::current();
  if (!dialog) return;
  dialog->keptError().keepText("ERROR: ", text);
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

// No key but Cancel's ESC ever comes: until Cancel it can still come, after
// it nothing else can, so a question waiting for another key ends.
bool keysExhausted() {
  const CDlgProgress* dialog = CDlgProgress::current();
  return dialog != nullptr && dialog->cancelled();
}

// No console, but what the card code writes straight to the user still
// reaches the window as its line: the logger back end's request to put the
// card back in ("remove memorycard and insert it again") among it. Line
// ends alone change nothing.
void plainOutput(const char* text) {
  CDlgProgress* dialog = CDlgProgress::current();
  if (!dialog) return;
  QByteArray line(text);
  line = line.trimmed();
  if (line.isEmpty()) return;
  dialog->keptLine().keepText("", line.constData());
  pumpWhenDue(dialog);
}

// Kept for the bar; shown with the lines.
void showProgress(uint64_t done, uint64_t total, ProgressUnit unit) {
  CDlgProgress* dialog = CDlgProgress::current();
  if (!dialog) return;
  dialog->keepProgress(done, total, unit);
  pumpWhenDue(dialog);
}

const UserPort kProgressPort = {showError,     showStatus,  clearStatus, pollKey,
                                keysExhausted, plainOutput, nullptr,     showProgress};

}  // namespace

void installProgressPort() { set_user_port(&kProgressPort); }

void showProgressNow() {
  CDlgProgress* dialog = CDlgProgress::current();
  if (!dialog) return;
  dialog->showKept();
  dialog->repaint();
  g_pumping.shown = now();
  g_pumping.ever_shown = true;
  nsKORRepository::CXDialog::PumpMessages();
  g_pumping.last = now();
}

void waitWithProgress(int ms) {
  const uint64_t start = monotonic_ms();
  for (;;) {
    CDlgProgress* dialog = CDlgProgress::current();
    if (dialog) dialog->showKept();
    nsKORRepository::CXDialog::PumpMessages();
    if ((dialog && dialog->cancelled()) || monotonic_ms() - start >= uint64_t(ms)) return;
    sleep_ms(int(kPumpIntervalMs));
  }
}

void waitUntilProgressShows(int ms) {
  const uint64_t start = monotonic_ms();
  for (;;) {
    nsKORRepository::CXDialog::PumpMessages();
    const CDlgProgress* dialog = CDlgProgress::current();
    if (!dialog || (dialog->windowHandle() && dialog->windowHandle()->isExposed())) return;
    if (monotonic_ms() - start >= uint64_t(ms)) return;
    sleep_ms(5);
  }
}
