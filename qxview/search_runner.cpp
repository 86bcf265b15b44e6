/*
 * Runs one search object over the record index in two background jobs, one finding a hit and one
 * counting them. setQuery() has to succeed first, since run() drops requests while search_ is
 * null. The work functions poll for cancellation through the progress callback and post their
 * results back, to be emitted as signals.
 */
#include "qxview/search_runner.h"

#include <QProgressBar>

using recordfile::RecordSearch;
using recordfile::SearchOutcome;

namespace {

// The search's progress into the job's counters; false asks it to stop.
recordfile::SearchProgressFn progressReport(CBackgroundJob::Control& control) {
  // The callback holds a reference to `control`, so it may be used only while the job's work
  // function runs.
  return [&control](const recordfile::SearchProgress& p) {
    control.setProgress(p.records_done, p.records_total);
    return !control.cancelled();
  };
}

}  // namespace

CSearchRunner::CSearchRunner(const recordfile::RecordIndex& index, QObject* parent) : QObject(parent), index_(index) {
  for (CBackgroundJob* job : {&find_, &count_})
    connect(job, &CBackgroundJob::progressed, this, &CSearchRunner::showProgress);
}

CSearchRunner::~CSearchRunner() { stop(); }

bool CSearchRunner::setQuery(const recordfile::SearchQuery& query, QString* error) {
  // Both jobs reach search_ through `this`, so they stop before it is replaced. A query that is
  // not valid leaves it null, and later requests do nothing.
  stop();
  RecordSearch::Made made = RecordSearch::make(query);
  search_ = std::move(made.search);
  if (!search_) *error = QString::fromStdString(made.error);
  return search_ != nullptr;
}

void CSearchRunner::stop() {
  find_.stop();
  count_.stop();
  showProgress();
}

void CSearchRunner::setProgressBar(QProgressBar* bar) {
  bar_ = bar;
  bar_->setRange(0, 1000);
  showProgress();
}

void CSearchRunner::showProgress() {
  if (!bar_) return;
  bar_->setVisible(running());
  // The jobs share one bar: while both run it follows the find job, then falls back to the count.
  bar_->setValue(find_.running() ? find_.permille() : count_.permille());
}

void CSearchRunner::run(CBackgroundJob& job, CBackgroundJob::Work work) {
  if (!search_) return;
  job.start(std::move(work));
  showProgress();
}

void CSearchRunner::report(CBackgroundJob::Control& control, const SearchOutcome& outcome) {
  if (outcome.status == SearchOutcome::Status::cancelled) return;
  // Copied by value, because the posted function may run after the caller's temporary `outcome` is
  // gone.
  const recordfile::SearchHit hit = outcome.hit;
  const bool isHit = outcome.status == SearchOutcome::Status::found;
  const bool cut = outcome.status == SearchOutcome::Status::cut;
  control.post([this, isHit, hit, cut] {
    if (isHit) {
      emit found(hit.record, hit.offset, hit.length);
    } else {
      emit notFound(cut);
    }
  });
}

void CSearchRunner::next(recordfile::SearchPlace from) {
  run(find_, [this, from](CBackgroundJob::Control& control) {
    report(control, search_->next(index_, from, progressReport(control)));
  });
}

void CSearchRunner::previous(recordfile::SearchPlace before) {
  run(find_, [this, before](CBackgroundJob::Control& control) {
    report(control, search_->previous(index_, before, progressReport(control)));
  });
}

void CSearchRunner::count() {
  run(count_, [this](CBackgroundJob::Control& control) {
    const recordfile::CountOutcome counted_ = search_->count(index_, progressReport(control));
    if (counted_.status == recordfile::CountOutcome::Status::cancelled) return;
    const qint64 hits = qint64(counted_.hits);
    control.post([this, hits] { emit counted(hits); });
  });
}
