#include "repository/TempFileName.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace nsKORRepository {

namespace {

TempFile refused(const QString& folder, const QString& reason) {
  TempFile file;
  file.error = QStringLiteral("%1: %2").arg(folder, reason);
  return file;
}

QString systemReason(int error) { return QString::fromLocal8Bit(strerror(error)); }

}  // namespace

TempFile MakeTempFile() {
  // tempPath() is the canonical path of TMPDIR, empty when that folder does
  // not exist; the name must not fall back to the root folder then.
  const QString folder = QDir::tempPath();
  if (folder.isEmpty()) {
    return refused(qEnvironmentVariable("TMPDIR"), QStringLiteral("the temporary folder does not exist"));
  }
  struct stat st {};
  if (stat(QFile::encodeName(folder).constData(), &st) != 0) return refused(folder, systemReason(errno));
  if (!S_ISDIR(st.st_mode)) return refused(folder, QStringLiteral("the temporary folder is no folder"));
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (st.st_mode & S_ISVTX) == 0) {
    return refused(folder, QStringLiteral("others can write to the temporary folder and it has no sticky bit"));
  }
  if (st.st_uid != geteuid() && st.st_uid != 0) {
    return refused(folder, QStringLiteral("the temporary folder belongs to another user"));
  }
  QByteArray name = QFile::encodeName(folder + QStringLiteral("/TmpXXXXXX"));
  // mkstemp creates the file exclusively with mode 0600, so no other user
  // can have it first or read it.
  const int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return refused(folder, systemReason(errno));
  TempFile file;
  file.path = QFile::decodeName(name);
  file.fd = fd;
  return file;
}

QString MakeTempFileName() {
  const TempFile file = MakeTempFile();
  if (file.fd >= 0) close(file.fd);
  return file.path;
}

}  // namespace nsKORRepository
