// Test support for the front end's windows: their controls and commands by
// id, and the texts of their lists.
#pragma once

#include <QComboBox>
#include <QObject>
#include <QStringList>
#include <QVariant>

// The dynamic property that carries a control's or command's id in the
// forms ("controlId": 1007 for "use Logger", 32774 for Primer).
inline constexpr char kControlIdProperty[] = "controlId";

// The control or command with the id `id` below `window`.
template <typename Control>
Control* control(const QObject* window, int id) {
  for (Control* child : window->findChildren<Control*>()) {
    if (child->property(kControlIdProperty).toInt() == id) return child;
  }
  return nullptr;
}

inline QStringList entries(const QComboBox* combo) {
  QStringList texts;
  for (int i = 0; i < combo->count(); ++i) texts << combo->itemText(i);
  return texts;
}
