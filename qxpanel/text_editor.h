// Shows a file in the user's text editor, without waiting for it: the
// program named by the environment variable QX_EDITOR (which may carry its
// own arguments, as a command line without a shell), else the desktop's
// opener xdg-open. A failure to start it is not reported.
#pragma once

#include <QString>

void showInEditor(const QString& path);
