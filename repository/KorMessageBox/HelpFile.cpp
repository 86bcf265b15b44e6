#include "repository/KorMessageBox/HelpFile.h"

namespace nsKORRepository {

QString HelpFilePath(const QString& program_path) {
  const qsizetype name_start = program_path.lastIndexOf(QLatin1Char('/')) + 1;
  const qsizetype dot = program_path.lastIndexOf(QLatin1Char('.'));
  const QString stem = dot > name_start ? program_path.left(dot) : program_path;
  return stem + QStringLiteral(".hlp");
}

QUrl HelpUrl(const QString& program_path, int help_context) {
  QUrl url = QUrl::fromLocalFile(HelpFilePath(program_path));
  url.setFragment(help_context != 0 ? QString::number(help_context) : QStringLiteral("search"));
  return url;
}

}  // namespace nsKORRepository
