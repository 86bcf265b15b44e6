// Test support for the front end's dialogs: their controls by id, and the
// texts of their lists.
#pragma once

#include <QComboBox>
#include <QStringList>
#include <QWidget>

// The control with the id `id` of `dialog`: its `controlId` property, or
// (for the dialogs that are still named by number) object name "ctl<id>".
template <typename Control>
Control* control(const QWidget* dialog, int id) {
  for (Control* child : dialog->findChildren<Control*>()) {
    if (child->property("controlId").toInt() == id) return child;
  }
  return dialog->findChild<Control*>(QStringLiteral("ctl%1").arg(id));
}

inline QStringList entries(const QComboBox* combo) {
  QStringList texts;
  for (int i = 0; i < combo->count(); ++i) texts << combo->itemText(i);
  return texts;
}
