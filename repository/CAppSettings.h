// The application's settings store: values by section and name in the
// QSettings of the organisation "KOR Labs" and of the application named
// after the program file, upper-cased (qxpanel keeps its settings as
// QXPANEL, on Linux in ~/.config/KOR Labs/QXPANEL.conf).
//
// Numbers are unsigned 32-bit values. Reading never creates anything; a
// value that is absent or unreadable gives the default.
//
// The file is an INI file with one [section] per section, except that
// QSettings writes the section General as [%General] (a plain [General]
// is its name for the values outside every section). A value of General
// is read from a [General] section edited by hand as well, which wins
// over [%General]; writing it moves it to [%General].
//
// Each write reaches the file at once. A write that cannot be stored (an
// unwritable folder, a QXPANEL.conf that is a folder, a full disk) is
// dropped: settings are a convenience, and no operation depends on them
// being stored. The first such failure of the process is reported
// through the failure handler, as "settings cannot be stored: <path>:
// <reason>". A lock file (QXPANEL.conf.lock) that stays taken, such as a
// leftover folder or a link to nothing, makes a write give up after a few
// seconds (later writes of the process do not wait again while it stays)
// and is reported in the same way.
#pragma once

#include <QSettings>
#include <QString>

namespace nsKORRepository {

class CAppSettings {
 public:
  static constexpr const char* kOrganisation = "KOR Labs";
  // How long a write waits for the settings lock, the first time.
  static constexpr int kLockWaitMs = 3000;

  // Shows or logs the report of a write that could not be stored.
  using FailureHandler = void (*)(const QString& message);

  CAppSettings();
  CAppSettings(const CAppSettings&) = delete;
  CAppSettings& operator=(const CAppSettings&) = delete;

  // The base name of the program file, upper-cased.
  static QString ApplicationName();

  // The handler of the process (nullptr: a warning on stderr). Returns the
  // previous one.
  static FailureHandler SetFailureHandler(FailureHandler handler);
  // Lets the next failure be reported again (for tests).
  static void ResetFailureReport();

  // A number written as an unsigned decimal; anything else is unreadable.
  quint32 ReadNumber(const QString& section, const QString& name, quint32 defaultValue) const;
  QString ReadText(const QString& section, const QString& name, const QString& defaultValue) const;
  // True when the value was stored.
  bool WriteNumber(const QString& section, const QString& name, quint32 value);
  bool WriteText(const QString& section, const QString& name, const QString& value);

 private:
  QVariant Value(const QString& section, const QString& name) const;
  bool Write(const QString& section, const QString& name, const QVariant& value);

  QSettings m_settings;
};

}  // namespace nsKORRepository
