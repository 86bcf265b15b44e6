// New temporary files for the front end's operations (log and comment).
#pragma once

#include <QString>

namespace nsKORRepository {

// A temporary file that MakeTempFile made, still open.
struct TempFile {
  QString path;   // its full name; empty when none could be made
  int fd = -1;    // open for reading and writing; the caller closes it
  QString error;  // why none could be made: "<folder>: <reason>"
};

// Creates a new, empty file with a unique name beginning with "Tmp" in the
// user's temporary folder (QDir::tempPath(), which follows TMPDIR),
// readable and writable by the user only, and hands it back open: the
// caller uses it as that file, never by reopening the name through a link
// that someone put in its place, and deletes it when done. A folder is
// refused when it is missing or no folder, when others may write to it
// without the sticky bit (they could rename the file away and put another
// under its name), or when it belongs to another user than the caller or
// the system (its owner can always do that).
TempFile MakeTempFile();

// MakeTempFile()'s file, closed at once: its full path, or an empty text
// when no file could be made.
QString MakeTempFileName();

}  // namespace nsKORRepository
