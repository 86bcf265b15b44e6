#include "tests/support/system_bus.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace {

// A bus without any rule against anything: the tests' stand-ins own their
// well-known names and every user may talk to them.
constexpr const char* kConfig = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=@SOCKET@</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
)";

bool accepts(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  return ok;
}

}  // namespace

bool SystemBus::start() {
  if (dir_.path().empty()) {
    error_ = "no temporary folder for the bus";
    return false;
  }
  // Another user must reach the socket through the folder.
  chmod(dir_.path().c_str(), 0755);
  socket_ = dir_.file("system_bus_socket");
  std::string config = kConfig;
  config.replace(config.find("@SOCKET@"), 8, socket_);
  const std::string config_file = dir_.file("system.conf");
  write_file(config_file, config);

  ProgramStart start;
  start.args = {"/usr/bin/dbus-daemon", "--nofork", "--nopidfile", "--config-file=" + config_file};
  if (!daemon_.start(start)) {
    error_ = "dbus-daemon does not start (the Debian package dbus)";
    return false;
  }
  if (!daemon_.wait_until([this] { return accepts(socket_); }, 10000)) {
    error_ = "dbus-daemon does not accept connections: " + daemon_.error_output();
    return false;
  }
  return true;
}
