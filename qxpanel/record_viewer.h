// The success box of a reading, with a second button "Show records" that
// starts the record viewer qxview on the file just written. The box's text
// and its OK are those of every other result box.
#pragma once

#include <QString>

class QWidget;

// The viewer: qxview beside this program (bin/ of the build tree or of an
// installation), else qxview as the PATH finds it.
QString recordViewerProgram();

// Starts the viewer on `recordFile`, handed over as an argument of its
// own (no shell, no splitting), without waiting for it. False when it
// cannot be started.
bool startRecordViewer(const QString& recordFile);

// The box over `owner`: `text` and OK; "Show records" starts the viewer
// and leaves the box open until OK.
void recordsSuccessBox(QWidget* owner, const QString& text, const QString& recordFile);
