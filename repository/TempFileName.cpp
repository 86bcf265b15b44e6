#include "repository/TempFileName.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <cstdlib>

namespace nsKORRepository {

QString MakeTempFileName() {
  // tempPath() is the canonical path of TMPDIR, empty when that folder does
  // not exist; the name must not fall back to the root folder then.
  const QString folder = QDir::tempPath();
  if (folder.isEmpty()) return QString();
  QByteArray name = QFile::encodeName(folder + QStringLiteral("/TmpXXXXXX"));
  // mkstemp creates the file exclusively with mode 0600, so no other user
  // can have it first or read it.
  const int fd = mkstemp(name.data());
  if (fd < 0) return QString();
  close(fd);
  return QFile::decodeName(name);
}

}  // namespace nsKORRepository
