// The user who is not root that tests run programs as, the way our users
// run them: nobody (user and group 65534), without supplementary groups
// unless a test names some, entered through setpriv. Files and folders the
// program must write are given to that user first.
//
//   ASSERT_TRUE(give_to_unprivileged_user(dir.file("out")));
//   ProgramRun run;
//   run.args = as_unprivileged_user({program_path("harvest"), "driver=card.img"});
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

constexpr uid_t kUnprivilegedUid = 65534;
constexpr gid_t kUnprivilegedGid = 65534;
// The group that owns serial devices (Debian's dialout).
constexpr gid_t kDialoutGid = 20;

// `command` (its program's path first) as that user runs it: setpriv's
// words in front of it. `groups`: the supplementary groups the user is a
// member of for the run (none when empty).
std::vector<std::string> as_unprivileged_user(const std::vector<std::string>& command,
                                              const std::vector<gid_t>& groups = {});

// Makes that user the owner of `path` (and its group theirs); false when
// it cannot.
bool give_to_unprivileged_user(const std::string& path);

// Leaves the serial device `device` as udev leaves a USB serial adapter:
// owned by root and the group dialout, which may read and write it, and
// nobody else. False when it cannot.
bool give_to_dialout(const std::string& device);
