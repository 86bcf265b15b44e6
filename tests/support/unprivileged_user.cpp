#include "tests/support/unprivileged_user.h"

#include <sys/stat.h>
#include <unistd.h>

std::vector<std::string> as_unprivileged_user(const std::vector<std::string>& command,
                                              const std::vector<gid_t>& groups) {
  std::vector<std::string> args = {"/usr/bin/setpriv", "--reuid=" + std::to_string(kUnprivilegedUid),
                                   "--regid=" + std::to_string(kUnprivilegedGid)};
  if (groups.empty()) {
    args.push_back("--clear-groups");
  } else {
    std::string list;
    for (const gid_t group : groups) list += (list.empty() ? "" : ",") + std::to_string(group);
    args.push_back("--groups=" + list);
  }
  args.insert(args.end(), command.begin(), command.end());
  return args;
}

bool give_to_unprivileged_user(const std::string& path) {
  return chown(path.c_str(), kUnprivilegedUid, kUnprivilegedGid) == 0;
}

bool give_to_dialout(const std::string& device) {
  return chown(device.c_str(), 0, kDialoutGid) == 0 && chmod(device.c_str(), 0660) == 0;
}
