#include "qxpanel/text_editor.h"

#include <QtGlobal>

#include "qxpanel/support_standin.h"

QString editorCommandLine(const QString& path) {
  QString program = qEnvironmentVariable("QX_EDITOR");
  if (program.isEmpty()) program = QStringLiteral("xdg-open");
  return QStringLiteral("%1 \"%2\"").arg(program, path);
}

void showInEditor(const QString& path) {
  nsKORRepository::CProcess editor(nullptr, editorCommandLine(path));
  editor.Start();
}
