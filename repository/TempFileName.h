// New temporary files for the front end's operations (log and comment).
#pragma once

#include <QString>

namespace nsKORRepository {

// Creates a new, empty file with a unique name beginning with "Tmp" in the
// user's temporary folder (QDir::tempPath(), which follows TMPDIR), readable
// and writable by the user only, and returns its full path; the caller
// deletes it when done. An empty text when no file can be made there.
QString MakeTempFileName();

}  // namespace nsKORRepository
