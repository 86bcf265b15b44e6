// The version record of a program file (cmake/QxVersionRecord.h): its file
// version as four numbers and as text, and the record's other texts.
#pragma once

#include <QString>
#include <QStringList>
#include <array>

#include "cmake/QxVersionRecord.h"

namespace nsKORRepository {

class CVersionInfo {
 public:
  // Reads the record of the running program (/proc/self/exe).
  CVersionInfo();
  virtual ~CVersionInfo();

  // Reads the record of the program file at `path`. False for a missing or
  // unreadable file, anything but a regular file (a folder, a FIFO, a
  // device: never waited for), a file that is not ELF, one without a
  // version record or with a damaged one; the fields then stay as they
  // were.
  bool ReadVersion(const QString& path);

  // The file version, most significant number first; all 0 until a read
  // succeeds.
  const std::array<quint16, 4>& FileVersion() const { return m_fileVersion; }
  // The file version's first `parts` numbers (2, 3 or 4) as text, in the
  // form "%i.%i.%i.%i", "%i.%i.%i" or "%i.%i"; empty until a read succeeds.
  QString VersionText(int parts = 4) const;
  // A text field of the record; empty until a read succeeds.
  QString Text(QxVersionField field) const { return m_fields.value(field); }
  // The banner a desktop program prints for --version: "QXPANEL 2.2.0.0
  // (Quorvex GUI)".
  QString Banner() const;

 private:
  std::array<quint16, 4> m_fileVersion{};
  QStringList m_fields;  // the record's fields in their order, once read
};

}  // namespace nsKORRepository
