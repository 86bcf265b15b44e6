#include "qxview/search_runner.h"

#include <QMetaObject>

using recordfile::RecordSearch;
using recordfile::SearchOutcome;

CSearchRunner::CSearchRunner(const recordfile::RecordIndex& index, QObject* parent) : QObject(parent), index_(index) {}

CSearchRunner::~CSearchRunner() { stop(); }

bool CSearchRunner::setQuery(const recordfile::SearchQuery& query, QString* error) {
  stop();
  RecordSearch::Made made = RecordSearch::make(query);
  search_ = std::move(made.search);
  if (!search_) *error = QString::fromStdString(made.error);
  return search_ != nullptr;
}

void CSearchRunner::stop() {
  cancel_ = true;
  if (worker_.joinable()) worker_.join();
  cancel_ = false;
  running_ = false;
}

void CSearchRunner::progress(qint64* done, qint64* total) const {
  *done = done_;
  *total = total_;
}

void CSearchRunner::run(std::function<void()> job) {
  stop();
  if (!search_) return;
  done_ = 0;
  total_ = qint64(index_.count());
  running_ = true;
  worker_ = std::thread([this, job = std::move(job)] {
    job();
    running_ = false;
  });
}

recordfile::SearchProgressFn CSearchRunner::progressReport() {
  return [this](const recordfile::SearchProgress& p) {
    done_ = qint64(p.records_done);
    total_ = qint64(p.records_total);
    return !cancel_.load();
  };
}

void CSearchRunner::report(const SearchOutcome& outcome) {
  const recordfile::SearchHit hit = outcome.hit;
  const bool cut = outcome.status == SearchOutcome::Status::cut;
  QMetaObject::invokeMethod(
      this,
      [this, outcome, hit, cut] {
        if (outcome.status == SearchOutcome::Status::found) {
          emit found(hit.record, hit.offset, hit.length);
        } else {
          emit notFound(cut);
        }
      },
      Qt::QueuedConnection);
}

void CSearchRunner::next(recordfile::SearchPlace from, bool count) {
  run([this, from, count] {
    const recordfile::SearchProgressFn progress = progressReport();
    const SearchOutcome outcome = search_->next(index_, from, progress);
    if (outcome.status == SearchOutcome::Status::cancelled) return;
    report(outcome);
    if (!count) return;
    const recordfile::CountOutcome counted_ = search_->count(index_, progress);
    if (counted_.status == recordfile::CountOutcome::Status::cancelled) return;
    const qint64 hits = qint64(counted_.hits);
    QMetaObject::invokeMethod(
        this, [this, hits] { emit counted(hits); }, Qt::QueuedConnection);
  });
}

void CSearchRunner::previous(recordfile::SearchPlace before) {
  run([this, before] {
    const SearchOutcome outcome = search_->previous(index_, before, progressReport());
    if (outcome.status == SearchOutcome::Status::cancelled) return;
    report(outcome);
  });
}
