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
// What an object writes reaches the file, in one go, when the object is
// destroyed (or earlier, from the event loop). A write that fails (an
// unwritable folder, a full disk) is dropped: settings are a convenience,
// and no operation depends on them being stored.
#pragma once

#include <QSettings>
#include <QString>

namespace nsKORRepository {

class CAppSettings {
 public:
  static constexpr const char* kOrganisation = "KOR Labs";
  CAppSettings();
  CAppSettings(const CAppSettings&) = delete;
  CAppSettings& operator=(const CAppSettings&) = delete;

  // The base name of the program file, upper-cased.
  static QString ApplicationName();

  // A number written as an unsigned decimal; anything else is unreadable.
  quint32 ReadNumber(const QString& section, const QString& name, quint32 defaultValue) const;
  QString ReadText(const QString& section, const QString& name, const QString& defaultValue) const;
  void WriteNumber(const QString& section, const QString& name, quint32 value);
  void WriteText(const QString& section, const QString& name, const QString& value);

 private:
  QVariant Value(const QString& section, const QString& name) const;
  void Write(const QString& section, const QString& name, const QVariant& value);

  QSettings m_settings;
};

}  // namespace nsKORRepository
