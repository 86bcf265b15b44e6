// The front end's message function.
#pragma once

#include <QString>
#include <cstdint>

class QWidget;

namespace nsKORRepository {

// The call site under which AppMessageBox's answers are remembered.
inline constexpr char kAppMessageBoxModule[] = ".\\KorMessageBox\\AppMessageBox";
inline constexpr int kAppMessageBoxLine = 46;

// KorMessageBox over `owner` (nullptr: the application's active window)
// with the application's name as caption, the given help context and
// time-out (seconds), no report button; the result without KMB_TIMED_OUT,
// so that a timed-out box reads as its default button.
int AppMessageBox(const QString& text, uint32_t type, int help_context = 0, int time_out = 0, QWidget* owner = nullptr);

}  // namespace nsKORRepository
