// Splitting a file path into its parts, and changing its extension. Paths
// are POSIX paths: there is no drive part, and the folder is everything up
// to and including the last "/".
#pragma once

#include <QString>

namespace nsKORRepository {

// Splits `path` into drive (always empty), folder (with its trailing "/"),
// file name and extension, and fills the outputs that are not nullptr.
// The extension is the last dot of the last path component and what
// follows it; the leading dots of a hidden file's name belong to the name
// (".profile" has no extension, ".config.bak" has ".bak"). Without an
// extension the name is the whole last component.
void SplitPath(const QString& path, QString* drive, QString* folder, QString* name, QString* extension);

// The path with its extension replaced by `suffix` (which brings its own
// dot), or with `suffix` appended when it has none.
QString ReplaceExtension(const QString& path, const QString& suffix);

}  // namespace nsKORRepository
