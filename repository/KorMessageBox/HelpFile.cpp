/*
 * Derives the help file's path from the program's and wraps it in a URL whose fragment carries the
 * topic, such as "42" for context 42.
 */
#include "repository/KorMessageBox/HelpFile.h"

#include "repository/Paths.h"

namespace nsKORRepository {

QString HelpFilePath(const QString& program_path) { return ReplaceExtension(program_path, QStringLiteral(".hlp")); }

QUrl HelpUrl(const QString& program_path, int help_context) {
  QUrl url = QUrl::fromLocalFile(HelpFilePath(program_path));
  url.setFragment(help_context != 0 ? QString::number(help_context) : QStringLiteral("search"));
  return url;
}

}  // namespace nsKORRepository
