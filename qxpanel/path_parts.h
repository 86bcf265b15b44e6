// Local stand-in for the UI support library's SplitPath and
// ReplaceExtension (not on this branch yet), with the same meaning.
#pragma once

#include <QString>

// Drive (always empty here), folder with its trailing '/', base name, and
// extension with its dot (the last dot of the last component); each
// output may be null.
void SplitPath(const QString& path, QString* drive, QString* folder, QString* name, QString* extension);
// Drive, folder and base name of `path`, followed by `suffix`.
QString ReplaceExtension(const QString& path, const QString& suffix);
