/*
 * Splits a path at its last slash and last dot by index arithmetic alone.
 */
#include "qxpanel/path_parts.h"

void SplitPath(const QString& path, QString* drive, QString* folder, QString* name, QString* extension) {
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
  const qsizetype nameStart = slash + 1;
  // A dot in a folder name does not count: in "a.b/c" the dot is at 1, before nameStart 4, so the
  // extension is empty.
  const qsizetype nameEnd = dot >= nameStart ? dot : path.size();
  if (drive) drive->clear();
  if (folder) *folder = path.left(nameStart);
  if (name) *name = path.mid(nameStart, nameEnd - nameStart);
  if (extension) *extension = path.mid(nameEnd);
}

QString ReplaceExtension(const QString& path, const QString& suffix) {
  QString drive, folder, name;
  SplitPath(path, &drive, &folder, &name, nullptr);
  return drive + folder + name + suffix;
}
