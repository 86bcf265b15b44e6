/*
 * Cuts a path at its last slash, then cuts the last component at its last dot.
 */
#include "repository/Paths.h"

namespace nsKORRepository {

void SplitPath(const QString& path, QString* drive, QString* folder, QString* name, QString* extension) {
  // Without a slash lastIndexOf() gives -1, so file_start is 0 and the folder comes out empty.
  const qsizetype file_start = path.lastIndexOf(QLatin1Char('/')) + 1;
  const QStringView file = QStringView(path).mid(file_start);
  qsizetype name_start = 0;  // past the leading dots
  while (name_start < file.size() && file[name_start] == QLatin1Char('.')) ++name_start;
  qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
  // Covers both no dot (-1) and a leading one: ".profile" has name_start 1 and dot 0.
  if (dot < name_start) dot = file.size();
  if (drive) drive->clear();
  if (folder) *folder = path.left(file_start);
  if (name) *name = file.left(dot).toString();
  if (extension) *extension = file.mid(dot).toString();
}

QString ReplaceExtension(const QString& path, const QString& suffix) {
  QString folder;
  QString name;
  SplitPath(path, nullptr, &folder, &name, nullptr);
  return folder + name + suffix;
}

}  // namespace nsKORRepository
