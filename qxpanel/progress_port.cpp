#include "qxpanel/progress_port.h"

#include <QByteArray>
#include <cstdint>
#include <cstring>

#include "qxpanel/dlgprogress.h"
#include "runtime/clock.h"
#include "runtime/user_port.h"

namespace {

constexpr uint64_t kPumpIntervalMs = 10;
constexpr size_t kLineMax = 255;

void pump(CDlgProgress* dialog) {
  dialog->showKeptLine();
  nsKORRepository::CXDialog::PumpMessages();
  dialog->setLastPumpMs(coarse_monotonic_ms());
}

void pumpWhenDue(CDlgProgress* dialog) {
  if (coarse_monotonic_ms() - dialog->lastPumpMs() >= kPumpIntervalMs) pump(dialog);
}

// Keeps prefix + text, cut to kLineMax characters, as the window's newest line.
void keepLine(const char* prefix, const char* text) {
  CDlgProgress* dialog = CDlgProgress::current();
  if (!dialog) return;
  QByteArray line(prefix);
  line.append(text, qsizetype(strnlen(text, kLineMax)));
  line.truncate(qsizetype(kLineMax));
  dialog->keepLine(line);
  pumpWhenDue(dialog);
}

void showError(const char* text) { keepLine("ERROR: ", text); }

void showStatus(const char* text) { keepLine("", text); }

void clearStatus(char) { keepLine("", ""); }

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
