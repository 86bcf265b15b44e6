// The number a control or command carries for the program: the command of
// a button or menu action, the number by which a dialog's code or its tests
// reach a control. Objects are named for what they are (objectName); the
// number lives beside the name as the dynamic property "controlId".
#pragma once

#include <QObject>
#include <QVariant>
#include <QWidget>

namespace nsKORRepository {

inline constexpr char kControlIdProperty[] = "controlId";

inline void SetControlId(QObject* control, int id) { control->setProperty(kControlIdProperty, id); }

// The control's number; 0 when it has none.
inline int ControlId(const QObject* control) { return control->property(kControlIdProperty).toInt(); }

// The first descendant of `parent` of type Control (a widget, an action)
// with the number `id` (0 never matches); nullptr when there is none.
template <typename Control = QWidget>
Control* FindControl(const QObject* parent, int id) {
  if (id == 0) return nullptr;
  for (Control* control : parent->findChildren<Control*>()) {
    if (ControlId(control) == id) return control;
  }
  return nullptr;
}

}  // namespace nsKORRepository
