#include "qxpanel/text_editor.h"

#include <QtGlobal>

#include "repository/CProcess.h"

QString editorCommandLine(const QString& path) {
  QString program = qEnvironmentVariable("QX_EDITOR");
  if (program.isEmpty()) program = QStringLiteral("xdg-open");
  return QStringLiteral("%1 \"%2\"").arg(program, path);
}

void showInEditor(const QString& path) {
  const nsKORRepository::CProcess editor(QString(), editorCommandLine(path));
  editor.Start();
}
