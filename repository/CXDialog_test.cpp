#include "repository/CXDialog.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTest>
#include <QTimer>

#include "repository/qt_test_main.h"

using namespace nsKORRepository;

namespace {

// Counts the events it receives and posts itself another one until
// `remaining` is used up, so the pump has to see events posted while it runs.
class ChainedEvents : public QObject {
 public:
  static constexpr QEvent::Type kType = QEvent::User;
  int received = 0;
  int remaining = 0;

  bool event(QEvent* e) override {
    if (e->type() != kType) return QObject::event(e);
    ++received;
    if (remaining-- > 0) QCoreApplication::postEvent(this, new QEvent(kType));
    return true;
  }
};

}  // namespace

class CXDialogTest : public QObject {
  Q_OBJECT
 private slots:
  void keepsItsTemplateNumberAndParent() {
    QWidget parent;
    CXDialog dialog(139, &parent);
    QCOMPARE(dialog.TemplateId(), 139);
    QCOMPARE(dialog.parentWidget(), &parent);
    QCOMPARE(CXDialog(100).parentWidget(), nullptr);
  }

  // Every pending event is processed, those posted meanwhile too, and the
  // pump returns although a timer is still waiting (it never blocks).
  void pumpMessagesProcessesEverythingPendingAndReturns() {
    ChainedEvents chain;
    chain.remaining = 5;
    QCoreApplication::postEvent(&chain, new QEvent(ChainedEvents::kType));
    bool zero_timer = false;
    QTimer::singleShot(0, [&] { zero_timer = true; });
    bool later = false;
    QTimer::singleShot(60000, [&] { later = true; });
    CXDialog::PumpMessages();
    QCOMPARE(chain.received, 6);
    QVERIFY(zero_timer);
    QVERIFY(!later);
    CXDialog::PumpMessages();  // nothing pending: returns at once
    QCOMPARE(chain.received, 6);
  }
};

QX_QT_TEST_MAIN(CXDialogTest)
#include "CXDialog_test.moc"
