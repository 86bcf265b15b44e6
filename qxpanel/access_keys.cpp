/*
 * Installs one event filter on the line edits present at the time of the call; it swallows Alt key
 * presses that carry printable text before the field sees them.
 */
#include "qxpanel/access_keys.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QObject>
#include <QWidget>

namespace {

class AccessKeyFilter : public QObject {
 public:
  using QObject::QObject;

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      const auto* key = static_cast<QKeyEvent*>(event);
      // Alt with Ctrl is AltGr on some keyboards, which types characters.
      const Qt::KeyboardModifiers modifiers = key->modifiers();
      // Alt+X carries the text "x" and is dropped; Alt+Left carries none and passes.
      if ((modifiers & Qt::AltModifier) && !(modifiers & Qt::ControlModifier) && !key->text().isEmpty() &&
          key->text().at(0).isPrint())
        return true;
    }
    return QObject::eventFilter(watched, event);
  }
};

}  // namespace

void keepAccessKeysOutOfFields(QWidget* dialog) {
  // The dialog is the parent and deletes the filter.
  auto* filter = new AccessKeyFilter(dialog);
  for (QLineEdit* field : dialog->findChildren<QLineEdit*>()) field->installEventFilter(filter);
}
