#include "qxpanel/dlgprogress.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLayout>

#include "qxpanel/settings.h"
#include "repository/KorMessageBox/AppMessageBox.h"
#include "repository/KorMessageBox/KorMessageBoxFlags.h"
#include "runtime/clock.h"
#include "ui_dlgprogress.h"

namespace {

CDlgProgress* g_current = nullptr;
unsigned g_dialogs = 0;

// The text beside the bar is renewed at most this often, so that it can
// be read while the count runs.
constexpr uint64_t kEstimateIntervalMs = 500;

// "Operating on Quorvex via <LgrPort>" when UseLogger is not 0, else
// "Operating on PC Card Drive <PCMCIADriver>, socket <PCMCIASocket>"; for a
// card reader "Operating on card reader <CardReader>".
QString progressHeading() {
  const CardWay way = storedCardWay();
  if (way == CardWay::CardReader)
    return QStringLiteral("Operating on card reader %1").arg(readSetting(Settings::CardReader));
  if (way == CardWay::Logger) return QStringLiteral("Operating on Quorvex via %1").arg(readSetting(Settings::LgrPort));
  return QStringLiteral("Operating on PC Card Drive %1, socket %2")
      .arg(readSetting(Settings::PCMCIADriver))
      .arg(int(readSetting(Settings::PCMCIASocket)));
}

// "about 5 min 12 s left · 21.6 sectors/s"; the rate alone until a time
// left is known, nothing before a rate.
QString estimateText(const ProgressEstimate& e, ProgressUnit unit) {
  if (!e.rate_known) return QString();
  char rate[48];
  format_rate(e.rate, unit, rate, sizeof rate);
  if (!e.time_left_known) return QString::fromLatin1(rate);
  char left[64];
  format_time_left(e.seconds_left, left, sizeof left);
  return QStringLiteral("%1 \u00b7 %2").arg(QString::fromLatin1(left), QString::fromLatin1(rate));
}

}  // namespace

CDlgProgress::CDlgProgress(QWidget* parent)
    : CXDialog(139, parent), ui(std::make_unique<Ui::CDlgProgress>()), serial_(++g_dialogs) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  g_current = this;
  ui->setupUi(this);
  // A caption with its close button only, which asks before it cancels.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  connect(ui->cancelButton, &QPushButton::clicked, this, &CDlgProgress::reject);
  ui->headingLabel->setText(progressHeading());
  // Room for the widest estimate from the start: the window keeps its
  // width when the rate, the time left and an error appear.
  ui->estimateLabel->setMinimumWidth(ui->estimateLabel->fontMetrics().horizontalAdvance(
      QStringLiteral("about 59 min 59 s left \u00b7 9999.9 sectors/s")));
  layout()->activate();
  setFixedWidth(sizeHint().width());
}

CDlgProgress::~CDlgProgress() {
  // Clears the pointer whichever dialog it holds, so the lifetimes of two dialogs must not
  // overlap.
  g_current = nullptr;
  QApplication::restoreOverrideCursor();
}

CDlgProgress* CDlgProgress::current() { return g_current; }

QString CDlgProgress::statusLine() const { return ui->statusLabel->text(); }

QString CDlgProgress::errorLine() const { return ui->errorLabel->text(); }

QString CDlgProgress::estimateLine() const { return ui->estimateLabel->text(); }

void CDlgProgress::keepProgress(uint64_t done, uint64_t total, ProgressUnit unit) {
  kept_ = {done, total, unit};
  countKept_ = true;
}

void CDlgProgress::showKept() {
  if (keptError_.kept()) {
    ui->errorLabel->setText(keptError_.take());
    ui->errorLabel->show();
    fitLines();
  }
  if (keptLine_.kept()) {
    ui->statusLabel->setText(keptLine_.take());
    // A longer line than the window has room for takes more lines.
    if (ui->statusLabel->heightForWidth(ui->statusLabel->width()) > ui->statusLabel->height()) fitLines();
  }
  showProgress();
}

void CDlgProgress::showProgress() {
  const uint64_t now = monotonic_ms();
  if (countKept_) {
    countKept_ = false;
    if (kept_.total == 0) {
      if (shown_.total != 0 || ui->progressBar->maximum() != 0) ui->progressBar->setRange(0, 0);
      meter_reset(&meter_);
    } else {
      meter_update(&meter_, kept_.done, kept_.total);
      // QProgressBar counts in int: a larger total is shown in halves,
      // quarters, ... of its units.
      int shift = 0;
      while ((kept_.total >> shift) > uint64_t(INT32_MAX)) ++shift;
      const int maximum = int(kept_.total >> shift);
      const int value = int((kept_.done < kept_.total ? kept_.done : kept_.total) >> shift);
      if (ui->progressBar->maximum() != maximum) ui->progressBar->setRange(0, maximum);
      if (ui->progressBar->value() != value) ui->progressBar->setValue(value);
    }
    const bool phase = kept_.total != shown_.total || kept_.unit != shown_.unit;
    shown_ = kept_;
    if (phase) estimateShown_ = false;
  } else if (shown_.total != 0) {
    // No count meanwhile (a peer that pauses): the meter sees the time go
    // by, and the rate falls.
    meter_update(&meter_, shown_.done, shown_.total);
  }
  if (shown_.total == 0) {
    if (!ui->estimateLabel->text().isEmpty()) ui->estimateLabel->clear();
    return;
  }
  // The finished count shows at once, with its rate alone.
  const bool finished = shown_.done >= shown_.total;
  if (!finished && estimateShown_ && now - estimateShownAt_ < kEstimateIntervalMs) return;
  estimateShown_ = true;
  estimateShownAt_ = now;
  ProgressEstimate estimate = meter_estimate(meter_);
  if (finished) estimate.time_left_known = false;
  const QString text = estimateText(estimate, shown_.unit);
  if (text != ui->estimateLabel->text()) ui->estimateLabel->setText(text);
}

// Grows the window to the height its lines need at its width, never
// shrinking it: each wrapped line keeps at least the height it needs.
void CDlgProgress::fitLines() {
  QLayout* top = layout();
  top->activate();
  for (QLabel* line : {ui->statusLabel, ui->errorLabel}) {
    if (line->isVisible()) line->setMinimumHeight(qMax(line->minimumHeight(), line->heightForWidth(line->width())));
  }
  top->activate();
  const int height = qMax(this->height(), top->totalMinimumSize().height());
  if (height == this->height()) return;
  setMinimumHeight(height);
  resize(width(), height);
  top->activate();
}

void CDlgProgress::reject() { cancelled_ = true; }

void CDlgProgress::accept() {}

// The window goes when the operation has returned; closing it asks first,
// as the main window does, and Yes cancels.
void CDlgProgress::closeEvent(QCloseEvent* event) {
  event->ignore();
  if (cancelled_ || asking_) return;
  asking_ = true;
  const bool yes = askToCancel(this);
  asking_ = false;
  if (yes) reject();
}

bool CDlgProgress::askToCancel(QWidget* owner) {
  return nsKORRepository::AppMessageBox(QStringLiteral("An operation is running. Cancel it and close?"),
                                        nsKORRepository::MB_ICONQUESTION | nsKORRepository::MB_YESNO, 0, 0,
                                        owner) == nsKORRepository::IDYES;
}
