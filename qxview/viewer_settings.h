// The viewer's settings in the application's QSettings (~/.config/KOR
// Labs/QXVIEW.conf): the recent files, newest first, and the last field
// chosen for the plot. The window's position is kept by
// CPersistentScreenPos in the same file.
#pragma once

#include <QString>
#include <QStringList>

#include "recordfile/text_encoding.h"

// The way a plotted field is taken from a stream line.
struct FieldChoice {
  enum Kind { Column = 0, Pattern = 1 };
  enum Delimiter { Comma = 0, Semicolon = 1, Tab = 2, Spaces = 3 };
  Kind kind = Column;
  Delimiter delimiter = Comma;
  unsigned column = 1;  // counted from 1
  QString pattern;
  unsigned group = 1;         // the capture group of the pattern
  bool decimalComma = false;  // its numbers are written "21,4"
  // A short name for the legend: "column 3 (,)", "/T=([0-9.]+)/ 1".
  QString name() const;
};

namespace viewer_settings {

constexpr int kMaxRecentFiles = 8;

QStringList recentFiles();
// Puts `path` at the head of the list (once), keeping kMaxRecentFiles.
void addRecentFile(const QString& path);

// How the viewer shows bytes above 0x7F (utf8 unless chosen otherwise).
recordfile::TextEncoding textEncoding();
void setTextEncoding(recordfile::TextEncoding encoding);

// Whether the CSV exports keep cells from being taken as formulas.
bool spreadsheetSafe();
void setSpreadsheetSafe(bool on);

FieldChoice lastFieldChoice();
void setLastFieldChoice(const FieldChoice& choice);

}  // namespace viewer_settings
