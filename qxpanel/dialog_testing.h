// Test support for the front end's dialogs: their controls by id, and the
// texts of their lists.
#pragma once

#include <QComboBox>
#include <QStringList>
#include <QWidget>

// The control with the id `id` (object name "ctl<id>") of `dialog`.
template <typename Control>
Control* control(const QWidget* dialog, int id) {
  return dialog->findChild<Control*>(QStringLiteral("ctl%1").arg(id));
}

inline QStringList entries(const QComboBox* combo) {
  QStringList texts;
  for (int i = 0; i < combo->count(); ++i) texts << combo->itemText(i);
  return texts;
}
