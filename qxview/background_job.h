// One piece of long work of the viewer (building the index, a search,
// reading a field, an export) in a worker thread of its own, so that the
// window keeps drawing. The work reports its progress into atomics and
// asks whether it is cancelled; the window sees the progress through
// progressed(), sent every 100 ms while the work runs, and the end through
// finished(), both in the job's (the window's) thread.
//
// A job runs one work at a time: start() while one runs cancels it and
// waits for it first, and what the old work posted or finished is dropped.
// The destructor does the same, so an owner declares its job after the
// data that the work uses, or stops the job before freeing them.
#pragma once

#include <QObject>
#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

class QTimer;

class CBackgroundJob : public QObject {
  Q_OBJECT

 public:
  // What the work is given: its cancel flag and its progress counters.
  class Control {
   public:
    bool cancelled() const { return job_.cancel_.load(std::memory_order_relaxed); }
    // How far the work has come, in any unit: `done` of `total`.
    void setProgress(uint64_t done, uint64_t total) {
      job_.total_.store(total, std::memory_order_relaxed);
      job_.done_.store(done, std::memory_order_relaxed);
    }
    // Runs `call` in the job's thread, after what was posted before and
    // before finished(); dropped when the job is started anew or deleted
    // meanwhile. For results that come before the end (a search's hit).
    void post(std::function<void()> call) const;

   private:
    friend class CBackgroundJob;
    Control(CBackgroundJob& job, uint64_t run) : job_(job), run_(run) {}
    CBackgroundJob& job_;
    const uint64_t run_;
  };
  using Work = std::function<void(Control&)>;

  explicit CBackgroundJob(QObject* parent = nullptr);
  ~CBackgroundJob() override;

  void start(Work work);
  // Asks the work to end; returns at once (finished() follows).
  void cancel() { cancel_ = true; }
  // Cancels the work and waits for it; nothing more is sent for it.
  void stop();
  // From start() until finished() has been sent.
  bool running() const { return running_; }

  uint64_t done() const { return done_.load(std::memory_order_relaxed); }
  uint64_t total() const { return total_.load(std::memory_order_relaxed); }
  // done() of total() in thousandths, 0 while the total is not known.
  int permille() const;

 signals:
  void progressed();
  // The work has returned; `cancelled` when cancel() came before.
  void finished(bool cancelled);

 private:
  void deliver(uint64_t run, std::function<void()> call);

  std::thread worker_;
  std::atomic<bool> cancel_{false};
  std::atomic<uint64_t> done_{0};
  std::atomic<uint64_t> total_{0};
  // Counts the works started, so that what an old one queued is dropped.
  uint64_t run_ = 0;
  bool running_ = false;
  QTimer* timer_ = nullptr;
};
