/*
 * Keeps the viewer's choices in CAppSettings under the groups Recent, Plot and View. Nothing is
 * cached here: each getter reads through a settings object of its own, and each setter writes
 * through one. An unknown encoding name, an unknown delimiter or a column of 0 is replaced on
 * reading, while the pattern and its group are passed on as stored.
 */
#include "qxview/viewer_settings.h"

#include "repository/CAppSettings.h"

using nsKORRepository::CAppSettings;

namespace {

const QString kRecent = QStringLiteral("Recent");
const QString kPlot = QStringLiteral("Plot");
const QString kView = QStringLiteral("View");

// Slot 0 is stored as "File1", slot 7 as "File8".
QString recentName(int i) { return QStringLiteral("File%1").arg(i + 1); }

}  // namespace

QString FieldChoice::name() const {
  if (kind == Pattern) return QStringLiteral("/%1/ %2").arg(pattern).arg(group);
  // Indexed by the Delimiter value, so the order must follow that enum.
  static const char* const kDelimiters[] = {",", ";", "tab", "spaces"};
  return QStringLiteral("column %1 (%2)").arg(column).arg(QLatin1String(kDelimiters[delimiter]));
}

namespace viewer_settings {

QStringList recentFiles() {
  const CAppSettings settings;
  QStringList files;
  for (int i = 0; i < kMaxRecentFiles; ++i) {
    const QString path = settings.ReadText(kRecent, recentName(i), QString());
    // Empty slots and repeats are skipped, so the list has no gaps and may be shorter than the
    // slots.
    if (!path.isEmpty() && !files.contains(path)) files << path;
  }
  return files;
}

void addRecentFile(const QString& path) {
  QStringList files = recentFiles();
  // Removing the path first moves a known file to the head instead of listing it twice.
  files.removeAll(path);
  files.prepend(path);
  CAppSettings settings;
  // A ninth entry is not written. Past the end of a shorter list value() gives an empty string,
  // which recentFiles() skips.
  for (int i = 0; i < kMaxRecentFiles; ++i) settings.WriteText(kRecent, recentName(i), files.value(i));
}

recordfile::TextEncoding textEncoding() {
  const CAppSettings settings;
  const QString name = settings.ReadText(kView, QStringLiteral("Encoding"), QStringLiteral("utf8"));
  return recordfile::parse_text_encoding(name.toStdString()).value_or(recordfile::TextEncoding::utf8);
}

void setTextEncoding(recordfile::TextEncoding encoding) {
  const std::string_view name = recordfile::text_encoding_name(encoding);
  CAppSettings settings;
  // The size is passed because a string_view need not end in a null.
  settings.WriteText(kView, QStringLiteral("Encoding"), QString::fromLatin1(name.data(), qsizetype(name.size())));
}

bool spreadsheetSafe() { return CAppSettings().ReadNumber(kView, QStringLiteral("SpreadsheetSafe"), 0) == 1; }

void setSpreadsheetSafe(bool on) { CAppSettings().WriteNumber(kView, QStringLiteral("SpreadsheetSafe"), on ? 1 : 0); }

FieldChoice lastFieldChoice() {
  const CAppSettings settings;
  FieldChoice choice;
  choice.kind =
      settings.ReadNumber(kPlot, QStringLiteral("FieldKind"), 0) == 1 ? FieldChoice::Pattern : FieldChoice::Column;
  // Checked as a number before the cast, as name() uses the delimiter as an index: a stored 7
  // becomes Comma.
  const quint32 delimiter = settings.ReadNumber(kPlot, QStringLiteral("Delimiter"), 0);
  choice.delimiter = delimiter <= FieldChoice::Spaces ? FieldChoice::Delimiter(delimiter) : FieldChoice::Comma;
  choice.column = qMax<quint32>(1, settings.ReadNumber(kPlot, QStringLiteral("Column"), 1));
  choice.pattern = settings.ReadText(kPlot, QStringLiteral("Pattern"), QString());
  choice.group = settings.ReadNumber(kPlot, QStringLiteral("Group"), 1);
  choice.decimalComma = settings.ReadNumber(kPlot, QStringLiteral("DecimalComma"), 0) == 1;
  return choice;
}

// Writes the fields of both kinds, whichever is chosen; the keys must match those in
// lastFieldChoice().
void setLastFieldChoice(const FieldChoice& choice) {
  CAppSettings settings;
  settings.WriteNumber(kPlot, QStringLiteral("FieldKind"), choice.kind);
  settings.WriteNumber(kPlot, QStringLiteral("Delimiter"), choice.delimiter);
  settings.WriteNumber(kPlot, QStringLiteral("Column"), choice.column);
  settings.WriteText(kPlot, QStringLiteral("Pattern"), choice.pattern);
  settings.WriteNumber(kPlot, QStringLiteral("Group"), choice.group);
  settings.WriteNumber(kPlot, QStringLiteral("DecimalComma"), choice.decimalComma ? 1 : 0);
}

}  // namespace viewer_settings
