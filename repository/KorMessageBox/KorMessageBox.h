// KorMessageBox: the extended message box of the desktop front end.
//
// A modal box that lays itself out around its message, with an optional
// icon and a row of buttons: the classic button sets and three more, Yes
// to All and No to All, up to four caller-defined buttons, Help and Report,
// a "Don't ask me again" check box whose answer is remembered per call
// site, a time-out that presses the default button, a period with disabled
// buttons, a caller-given position and colours, and Ctrl+C, which copies
// the box as text. A button's access key ("&No") presses it when typed
// alone as well as with Alt. The type flags and results are in KorMessageBoxFlags.h,
// the optional parameters in KorMessageBoxOptions.h.
#pragma once

#include <cstdint>

#include "repository/KorMessageBox/KorMessageBoxFlags.h"
#include "repository/KorMessageBox/KorMessageBoxOptions.h"
#include "repository/ResourceModule.h"

class QWidget;

namespace nsKORRepository {

// Shows the box and returns when it has closed: the command number of the
// button pressed, plus the check box's bit when it was ticked, plus
// KMB_TIMED_OUT when the time-out pressed it; a remembered answer without
// showing anything; -1 when the box ended without a button (the
// application quit). `owner` null: the active window. `message` and
// `caption` are texts or string numbers of the options' string module; no
// caption gives "Error". Call it on the user-interface thread.
int KorMessageBox(QWidget* owner, const ResourceText& message, const ResourceText& caption, uint32_t type,
                  const KorMessageBoxOptions* options = nullptr);

}  // namespace nsKORRepository
