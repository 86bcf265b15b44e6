// A D-Bus system bus of a test's own, so that what a program asks of a
// system service (UDisks2, logind) reaches a stand-in or a daemon the test
// started, never the machine's bus.
//
//   SystemBus bus;
//   ASSERT_TRUE(bus.start()) << bus.error();
//   start.env.push_back({"DBUS_SYSTEM_BUS_ADDRESS", bus.address()});
//
// The bus lets every user connect, own any name and send anything, so a
// program run as another user (setpriv --reuid) reaches the stand-in too.
// Its socket sits in a folder every user may enter. The daemon is stopped
// and its folder removed when the object goes.
#pragma once

#include <string>

#include "tests/support/background_program.h"
#include "tests/support/temp_dir.h"

class SystemBus {
 public:
  SystemBus() = default;
  SystemBus(const SystemBus&) = delete;
  SystemBus& operator=(const SystemBus&) = delete;

  // Starts dbus-daemon on a socket in a fresh folder and waits until it
  // accepts connections; false with error() set when it does not.
  bool start();
  // The address to put into DBUS_SYSTEM_BUS_ADDRESS.
  std::string address() const { return "unix:path=" + socket_; }
  const std::string& error() const { return error_; }
  // Stops the daemon (also done by the destructor).
  void stop() { daemon_.stop(2000); }

 private:
  TempDir dir_;
  std::string socket_;
  std::string error_;
  BackgroundProgram daemon_;
};
