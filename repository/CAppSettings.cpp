#include "repository/CAppSettings.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QtDebug>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "repository/Paths.h"

namespace nsKORRepository {

namespace {

QString Key(const QString& section, const QString& name) { return section + QLatin1Char('/') + name; }

// QSettings keeps its group General as [%General] in the file; a plain
// [General] holds its values outside every group.
bool InRootGroup(const QString& section) { return section == QLatin1String("General"); }

CAppSettings::FailureHandler g_failureHandler = nullptr;
bool g_failureReported = false;
// A lock file that stayed taken through a whole wait; later writes only
// look whether it has gone.
bool g_lockStuck = false;

void ReportFailure(const QString& path, const QString& reason) {
  if (g_failureReported) return;
  g_failureReported = true;
  const QString message = QStringLiteral("settings cannot be stored: %1: %2").arg(path, reason);
  if (g_failureHandler)
    g_failureHandler(message);
  else
    qWarning().noquote() << message;
}

QString ErrnoText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Why the settings file cannot be written, as the system names it; empty
// when it can be. Its folder is made here. QSettings keeps a write that
// fails as pending in memory and retries it, under its lock, from every
// later QSettings of the file (reading ones too), so a write that cannot
// succeed is never handed to it.
QString WriteProblem(const QString& path) {
  const QFileInfo file(path);
  if (file.isDir()) return ErrnoText(EISDIR);
  const QString folder = file.absolutePath();
  if (!QDir().mkpath(folder)) {
    QFileInfo existing(folder);
    while (!existing.exists() && existing.absolutePath() != existing.absoluteFilePath())
      existing = QFileInfo(existing.absolutePath());
    if (!existing.isDir()) return ErrnoText(ENOTDIR);
    return ErrnoText(access(QFile::encodeName(existing.absoluteFilePath()).constData(), W_OK) != 0 ? errno : EACCES);
  }
  if (access(QFile::encodeName(file.exists() ? path : folder).constData(), W_OK) != 0) return ErrnoText(errno);
  return QString();
}

// QSettings waits for its lock file without end; a lock that nobody
// releases (a leftover folder, a link to nothing) would stop the program
// for good. So the lock is taken here first, for a bounded time, and
// handed over free. False when it stays taken.
bool LockIsFree(const QString& path) {
  QLockFile lock(path + QStringLiteral(".lock"));
  if (lock.tryLock(g_lockStuck ? 0 : CAppSettings::kLockWaitMs)) {
    lock.unlock();
    g_lockStuck = false;
    return true;
  }
  // Only a lock held is in the way; other errors show in the write.
  if (lock.error() != QLockFile::LockFailedError) return true;
  g_lockStuck = true;
  return false;
}

}  // namespace

CAppSettings::CAppSettings()
    : m_settings(QSettings::NativeFormat, QSettings::UserScope, QString::fromLatin1(kOrganisation), ApplicationName()) {
}

// The result is the store's name, so a renamed program file reads and writes a different store.
QString CAppSettings::ApplicationName() {
  QString name;
  SplitPath(QCoreApplication::applicationFilePath(), nullptr, nullptr, &name, nullptr);
  return name.toUpper();
}

quint32 CAppSettings::ReadNumber(const QString& section, const QString& name, quint32 defaultValue) const {
  const QVariant value = Value(section, name);
  bool ok = false;
  qulonglong number = 0;
  switch (value.typeId()) {
    case QMetaType::QString: {
      // Digits only, and no more than fit: QVariant would wrap a larger
      // number round into 32 bits.
      const QString text = value.toString();
      ok = !text.isEmpty() && std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isDigit(); });
      if (ok) number = text.toULongLong(&ok);
      break;
    }
    case QMetaType::UInt:
    case QMetaType::ULongLong: number = value.toULongLong(&ok); break;
    case QMetaType::Int:
    case QMetaType::LongLong: {
      const qlonglong signedNumber = value.toLongLong(&ok);
      ok = ok && signedNumber >= 0;
      number = static_cast<qulonglong>(signedNumber);
      break;
    }
    default: break;
  }
  return ok && number <= std::numeric_limits<quint32>::max() ? static_cast<quint32>(number) : defaultValue;
}

QString CAppSettings::ReadText(const QString& section, const QString& name, const QString& defaultValue) const {
  // A text that the file holds as something else (a list, bytes) is unreadable.
  const QVariant value = Value(section, name);
  return value.typeId() == QMetaType::QString ? value.toString() : defaultValue;
}

CAppSettings::FailureHandler CAppSettings::SetFailureHandler(FailureHandler handler) {
  const FailureHandler previous = g_failureHandler;
  g_failureHandler = handler;
  return previous;
}

void CAppSettings::ResetFailureReport() {
  g_failureReported = false;
  g_lockStuck = false;
}

bool CAppSettings::WriteNumber(const QString& section, const QString& name, quint32 value) {
  return Write(section, name, value);
}

bool CAppSettings::WriteText(const QString& section, const QString& name, const QString& value) {
  return Write(section, name, value);
}

// A value of a [General] edited by hand wins: the program never writes
// one there, so it is newer than the program's own.
QVariant CAppSettings::Value(const QString& section, const QString& name) const {
  if (InRootGroup(section) && m_settings.contains(name)) return m_settings.value(name);
  return m_settings.value(Key(section, name));
}

bool CAppSettings::Write(const QString& section, const QString& name, const QVariant& value) {
  const QString path = m_settings.fileName();
  const QString problem = WriteProblem(path);
  if (!problem.isEmpty()) {
    ReportFailure(path, problem);
    return false;
  }
  if (!LockIsFree(path)) {
    ReportFailure(path + QStringLiteral(".lock"),
                  QStringLiteral("the lock stays taken (a lock left over can be removed when no %1 runs)")
                      .arg(ApplicationName()));
    return false;
  }
  if (InRootGroup(section)) m_settings.remove(name);
  m_settings.setValue(Key(section, name), value);
  m_settings.sync();
  if (m_settings.status() == QSettings::NoError) return true;
  ReportFailure(path, QStringLiteral("the file could not be written"));
  return false;
}

}  // namespace nsKORRepository
