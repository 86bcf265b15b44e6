// Files that the program made itself and holds open while an operation uses
// them by name: the desktop front end's temporary log and comment copy. The
// card code opens every file through open_checked(); a name that is held
// opens only as that very file, so that whoever can write in its folder
// cannot swap it for a link to a file of their choice (the log appended to
// it, its contents read as the card's comment). Every other name opens as
// usual, links included.
#pragma once

#include <sys/types.h>

// Holds `path` as the file open on `fd` (which the caller keeps open until
// release_held_file). False when no more files can be held.
bool hold_file(const char* path, int fd);
void release_held_file(const char* path);

// open(2) of `path`. For a held name: a link in its place is not followed
// (ELOOP), and a file that is not the held one (another device or inode)
// is refused with ESTALE.
int open_checked(const char* path, int flags, mode_t mode = 0);
