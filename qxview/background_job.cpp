#include "qxview/background_job.h"

#include <QMetaObject>
#include <QTimer>
#include <algorithm>

CBackgroundJob::CBackgroundJob(QObject* parent) : QObject(parent), timer_(new QTimer(this)) {
  timer_->setInterval(100);
  connect(timer_, &QTimer::timeout, this, &CBackgroundJob::progressed);
}

CBackgroundJob::~CBackgroundJob() { stop(); }

void CBackgroundJob::stop() {
  cancel_ = true;
  if (worker_.joinable()) worker_.join();
  ++run_;
  running_ = false;
  timer_->stop();
}

void CBackgroundJob::start(Work work) {
  stop();
  cancel_ = false;
  done_ = 0;
  total_ = 0;
  running_ = true;
  const uint64_t run = run_;
  timer_->start();
  worker_ = std::thread([this, run, work = std::move(work)] {
    Control control(*this, run);
    work(control);
    const bool cancelled = cancel_.load();
    deliver(run, [this, cancelled] {
      running_ = false;
      timer_->stop();
      emit progressed();
      emit finished(cancelled);
    });
  });
}

int CBackgroundJob::permille() const {
  const uint64_t all = total();
  if (all == 0) return 0;
  return int(std::min<uint64_t>(done(), all) * 1000 / all);
}

void CBackgroundJob::Control::post(std::function<void()> call) const { job_.deliver(run_, std::move(call)); }

// Queued to the job's thread; a call of a work that has been stopped or
// replaced since finds another run number and is dropped. Deleting the job
// drops what is still queued with it.
void CBackgroundJob::deliver(uint64_t run, std::function<void()> call) {
  QMetaObject::invokeMethod(
      this,
      [this, run, call = std::move(call)] {
        if (run == run_) call();
      },
      Qt::QueuedConnection);
}
