// The viewer's background job: results posted by the work arrive in order
// and before finished(); Cancel ends the work; a new start drops what the
// old work still had queued; deleting the job waits for its work.
#include <QObject>
#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "qxview/background_job.h"
#include "repository/qt_test_main.h"

namespace {

// Works until cancelled, counting its turns.
void spin(CBackgroundJob::Control& control) {
  for (uint64_t i = 0; !control.cancelled(); ++i) {
    control.setProgress(i % 100, 100);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace

class BackgroundJobTest : public QObject {
  Q_OBJECT

 private slots:
  void postsArriveInOrderBeforeFinished() {
    CBackgroundJob job;
    std::vector<int> seen;
    connect(&job, &CBackgroundJob::finished, this, [&](bool cancelled) { seen.push_back(cancelled ? -2 : -1); });
    QSignalSpy finished(&job, &CBackgroundJob::finished);
    job.start([&seen](CBackgroundJob::Control& control) {
      for (int i = 0; i < 5; ++i) control.post([&seen, i] { seen.push_back(i); });
      control.setProgress(3, 4);
    });
    QVERIFY(job.running());
    QVERIFY(finished.wait(5000));
    QCOMPARE(seen, (std::vector<int>{0, 1, 2, 3, 4, -1}));
    QVERIFY(!job.running());
    QCOMPARE(job.permille(), 750);
  }

  void cancelEndsTheWorkAndSaysSo() {
    CBackgroundJob job;
    QSignalSpy finished(&job, &CBackgroundJob::finished);
    QSignalSpy progressed(&job, &CBackgroundJob::progressed);
    job.start(spin);
    // The progress comes while the work runs, not only at its end.
    QTRY_VERIFY_WITH_TIMEOUT(progressed.count() >= 2, 5000);
    QVERIFY(job.running());
    job.cancel();
    QVERIFY(finished.wait(5000));
    QCOMPARE(finished.first().first().toBool(), true);
  }

  void aNewStartDropsWhatTheOldWorkQueued() {
    CBackgroundJob job;
    std::vector<int> seen;
    QSignalSpy finished(&job, &CBackgroundJob::finished);
    std::atomic<bool> posted{false};
    job.start([&](CBackgroundJob::Control& control) {
      control.post([&seen] { seen.push_back(1); });
      posted = true;
      spin(control);
    });
    while (!posted) std::this_thread::yield();  // without taking events in
    // The old work's post and its finished() are queued or about to be:
    // neither may reach the new run.
    job.start([&](CBackgroundJob::Control& control) { control.post([&seen] { seen.push_back(2); }); });
    QVERIFY(finished.wait(5000));
    QTest::qWait(50);
    QCOMPARE(seen, std::vector<int>{2});
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().first().toBool(), false);
  }

  void deletingTheJobStopsItsWork() {
    std::atomic<bool> ended{false};
    auto job = std::make_unique<CBackgroundJob>();
    job->start([&ended](CBackgroundJob::Control& control) {
      spin(control);
      ended = true;
    });
    job.reset();
    QVERIFY(ended.load());
    // Nothing queued for the deleted job runs.
    QTest::qWait(20);
  }
};

QX_QT_TEST_MAIN(BackgroundJobTest)
#include "background_job_test.moc"
