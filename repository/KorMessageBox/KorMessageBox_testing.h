// Driving real message boxes from tests. A box runs its own modal loop, so
// a test arms an action before the call; the action runs inside that loop
// once the box is open, and must close it.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QTimer>
#include <functional>

#include "repository/ControlId.h"
#include "repository/KorMessageBox/KorMessageBoxFlags.h"

namespace nsKORRepository {

// Runs `action` on the next modal box as soon as it is shown. Should the
// action fail a check, the box is destroyed, which ends its loop, so that
// the call returns (with -1) and the failure is reported. Deleting the
// returned timer disarms the action.
inline QTimer* OnNextBox(std::function<void(QDialog* box)> action) {
  auto* poll = new QTimer(qApp);
  QObject::connect(poll, &QTimer::timeout, [poll, action] {
    auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    poll->stop();
    poll->deleteLater();
    action(box);
    if (QTest::currentTestFailed()) box->deleteLater();
  });
  poll->start(5);
  return poll;
}

// The control of the extended box with the given number.
inline QWidget* BoxControl(QDialog* box, int number) { return FindControl(box, number); }

inline QAbstractButton* BoxButton(QDialog* box, int number) { return FindControl<QAbstractButton>(box, number); }

// The push buttons' numbers, left to right.
inline QList<int> BoxButtonNumbers(QDialog* box) {
  QList<int> numbers;
  for (QAbstractButton* b : box->findChildren<QAbstractButton*>()) {
    const int n = ControlId(b);
    if (n != KMB_CTRL_CHECK) numbers << n;
  }
  return numbers;
}

// A key as the user types it: to the box's window, which hands it to its
// focused control.
inline void TypeKey(QDialog* box, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QTest::keyClick(box->windowHandle(), key, modifiers);
}

}  // namespace nsKORRepository
