// The Help button's target: the help file beside the program, named after
// it with the extension ".hlp", at a topic or at its keyword search.
#pragma once

#include <QString>
#include <QUrl>

namespace nsKORRepository {

// `program_path` with the extension of its file name replaced by ".hlp";
// a file name without extension gets ".hlp" appended (ReplaceExtension).
QString HelpFilePath(const QString& program_path);

// The help file as a local URL whose fragment is the help context, or
// "search" (the keyword search) when the context is 0.
QUrl HelpUrl(const QString& program_path, int help_context);

}  // namespace nsKORRepository
