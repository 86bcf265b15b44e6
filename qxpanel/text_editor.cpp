#include "qxpanel/text_editor.h"

#include <QProcess>
#include <QStringList>
#include <QtGlobal>

#include "repository/CProcess.h"

namespace {

// QX_EDITOR when it is set and not empty (split into the program and its
// own arguments), else xdg-open. The path follows as an argument of its
// own, never joined into a command line that is split again: a double
// quote or a blank in it (from TMPDIR) cannot change it or add arguments.
QStringList editorCommand(const QString& path) {
  QStringList command = QProcess::splitCommand(qEnvironmentVariable("QX_EDITOR"));
  if (command.isEmpty()) command << QStringLiteral("xdg-open");
  command << path;
  return command;
}

}  // namespace

void showInEditor(const QString& path) {
  if (path.isEmpty()) return;
  QStringList command = editorCommand(path);
  const QString program = command.takeFirst();
  const nsKORRepository::CProcess editor(program, command);
  editor.Start();
}
