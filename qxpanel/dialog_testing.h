// Test support for the front end's windows: their controls and commands by
// id, and the texts of their lists.
#pragma once

#include <QComboBox>
#include <QObject>
#include <QStringList>

#include "repository/ControlId.h"

// The control or command with the id `id` below `window` (its "controlId"
// property: 1007 for "use Logger", 32774 for Primer).
template <typename Control>
Control* control(const QObject* window, int id) {
  return nsKORRepository::FindControl<Control>(window, id);
}

inline QStringList entries(const QComboBox* combo) {
  QStringList texts;
  for (int i = 0; i < combo->count(); ++i) texts << combo->itemText(i);
  return texts;
}
