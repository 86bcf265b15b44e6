// The desktop's own message box, which a system-modal box with a stop or
// warning icon (type bit 4 with MB_SYSTEMMODAL) shows in place of the
// extended one: the same text, caption, buttons and icon, application-
// modal; no Ctrl+C copy, no check box and no remembered answer.
#pragma once

#include <QString>
#include <cstdint>

class QWidget;

namespace nsKORRepository {

// Shows the box and returns the command number of the button pressed.
int SystemMessageBox(QWidget* owner, const QString& message, const QString& caption, uint32_t type);

}  // namespace nsKORRepository
