// Test support: answering the modal dialogs and message boxes that a menu
// command opens, in turn, as a user would. Each step acts on the next
// modal window once it is shown and must close it.
//
//   QStringList said;
//   answerModals({enterComment("run 7"), pressButton(IDOK, &said)});
//   primerOperation(&mainWindow);
#pragma once

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <functional>
#include <vector>

#include "qxpanel/dialog_testing.h"
#include "repository/KorMessageBox/KorMessageBox_testing.h"

using ModalStep = std::function<void(QDialog* window)>;

inline void answerModals(std::vector<ModalStep> steps) {
  if (steps.empty()) return;
  nsKORRepository::OnNextBox([steps](QDialog* window) mutable {
    const ModalStep step = steps.front();
    steps.erase(steps.begin());
    step(window);
    answerModals(steps);
  });
}

// Forgets the steps that no window came for.
inline void cancelModalAnswers() {
  for (QTimer* poll : qApp->findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly)) delete poll;
}

// The message of a box: the extended box's message control, else the
// toolkit box's text.
inline QString boxMessage(QDialog* box) {
  if (auto* toolkitBox = qobject_cast<QMessageBox*>(box)) return toolkitBox->text();
  auto* message = qobject_cast<QLabel*>(nsKORRepository::BoxControl(box, nsKORRepository::KMB_CTRL_MESSAGE));
  return message ? message->text() : QString();
}

// Notes the box's message in `said`, then presses the button `id` (the
// toolkit box's only button for any id).
inline ModalStep pressButton(int id, QStringList* said) {
  return [id, said](QDialog* box) {
    said->append(boxMessage(box));
    if (auto* toolkitBox = qobject_cast<QMessageBox*>(box)) {
      toolkitBox->buttons().first()->click();
      return;
    }
    QAbstractButton* button = nsKORRepository::BoxButton(box, id);
    QVERIFY2(button, qPrintable(said->last()));
    button->click();
  };
}

// The comment dialog: types `comment` over the offered one, then OK.
inline ModalStep enterComment(const QString& comment) {
  return [comment](QDialog* dialog) {
    QLineEdit* field = control<QLineEdit>(dialog, 1018);
    QVERIFY2(field, qPrintable(dialog->windowTitle()));
    field->selectAll();
    if (comment.isEmpty())
      QTest::keyClick(field, Qt::Key_Delete);
    else
      QTest::keyClicks(field, comment);
    control<QPushButton>(dialog, 1)->click();
  };
}
