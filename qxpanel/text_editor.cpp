#include "qxpanel/text_editor.h"

#include <QtGlobal>

#include "repository/CProcess.h"

namespace {

// `program "path"`: QX_EDITOR when it is set and not empty, else xdg-open.
QString editorCommandLine(const QString& path) {
  QString program = qEnvironmentVariable("QX_EDITOR");
  if (program.isEmpty()) program = QStringLiteral("xdg-open");
  return QStringLiteral("%1 \"%2\"").arg(program, path);
}

}  // namespace

void showInEditor(const QString& path) {
  const nsKORRepository::CProcess editor(QString(), editorCommandLine(path));
  editor.Start();
}
